package com.vdx.zorvak.profiler;

/** The viewer's call-context tree model: cct_data is the tree's reference from FileReader.addressOfCCT. */
public class ZVCCTModel {
    public int cct_data;

    public native void getCCTNode(ZVCCTNode node, ZVMethodData data, int index);
    public native long getSelfTime(int index);
    public native long getHierTime(int index);
    public native int getSelfMemory(int index);
    public native int getHierMemory(int index);
    public native int getNumCalls(int index);
    public native int getParent(int index);
    public native int getNextSibling(int index);
    public native int getFirstChild(int index);
    public native int getRecursiveOwner(int index);
    public native int getMethodID(int index);
    public native boolean isRecursive(int index);
    public native boolean isIncluded(int index);
    public native int numNodes();
    public native int getRealRoot();
    public native boolean isDirty();
    public native void dirty();
    public native void clean();
    public native void incrementFocusDepth();
    public native void decrementFocusDepth();
    public native void includeByFocus(int index);
    public native void excludeByFocus(int index, int methodId);
    public native void decrementCounters();
    public native void clearFocus();
    public native void calcData(int index);
    public native boolean isValidCCT();
}
