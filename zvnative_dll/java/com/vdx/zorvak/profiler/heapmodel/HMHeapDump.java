package com.vdx.zorvak.profiler.heapmodel;

/** The viewer's heap-dump browser: section references from FileReader and the object-table size. */
public class HMHeapDump {
    public int object_data;
    public int info_data;
    public int instance_seq_data;
    public int reference_seq_data;
    public int referrer_seq_data;
    public int stack_trace_data;
    public int frame_seq_data;
    public int frame_data;
    public int field_data;
    public int field_symbol_data;
    public int heap_checkpoint_data;
    public int nbr_elements_object_table;

    public native int resetFileInfo();
    public native int[] getObjectRecord(int index);
    public native int[] getStackTrace(int index);
    public native int[] getFrame(int index);
    public native int getFrameId(int start, int position);
    public native int getReferrerId(int start, int position);
    public native int getReferenceId(int start, int position);
    public native int getInstanceId(int start, int position);
    public native int getMaxReferrers();
    public native int getMaxObjectSize();
    public native int[] getHeapSnapshotIndex();
    public native int[] getCheckPointInfo();
    public native Object[] getCheckPointArrayMem();
    public native Object[] getCheckPointCount();
    public native Object[] getStaticFieldInfo(int classIndex);
    public native Object[] getDirectObjectFieldInfo(int classIndex);
    public native Object[] getObjectFieldInfo(int classIndex);
    public native int[] getDominatorTree();
    public native int[] getNodesObject2Roots(int object);
}
