package com.vdx.zorvak;

/** The viewer's snapshot reader: its native methods and the fields the native code reads. */
public class FileReader {
    public static final int CCT_PART = 3;
    public static final int OBJECT = 5;
    public static final int INFO = 6;
    public static final int INSTANCE_SEQ = 7;
    public static final int REFERENCE_SEQ = 8;
    public static final int REFERRER_SEQ = 9;
    public static final int STACK_TRACE = 10;
    public static final int FRAME_SEQ = 11;
    public static final int FRAME = 12;
    public static final int FIELD_TABLE = 13;
    public static final int FIELD_SYMBOL = 14;
    public static final int HEAP_CHECKPOINT = 16;

    public int fileid;

    public native int OpenFile(String path, int extraLength);
    public native int CreateFile(String path, byte[] data, int size);
    public native int CloseFile();
    public native int CloseFileAndKeep(String newPath);
    public native byte[] ReadFile(int type);
    public native int writeViewerInfo0(byte[] bytes);
    public native String WhyFailed();
    public native void SetVerbose(boolean flag);
    public native int addressOfCCT();
    public native int addressOfObject();
    public native int addressOfInformation();
    public native int addressOfInstanceSeq();
    public native int addressOfReferenceSeq();
    public native int addressOfReferrerSeq();
    public native int addressOfStackTrace();
    public native int addressOfFrameSeq();
    public native int addressOfFrame();
    public native int addressOfFieldTable();
    public native int addressOfFieldSymbol();
    public native int addressOfHeapCheckPoint();
    public native int nbrElementsInObjectTable();
}
