package com.vdx.zorvak.agentinfo;

// A holder with the natives but without the "profile" flag.
public final class AgentInfo {
    public static native void methodEntry();
    public static native void methodExit();
    public static native void methodEntryNative();
    public static native void methodExitNative();
    public static native void methodEntryFiltered();
    public static native void methodExitFiltered();
    public static native void methodEntryNativeFiltered();
    public static native void methodExitNativeFiltered();
    public static native void lineExecute(int line);
    public static native void methodEntryNumbered(int method);
    public static native void methodEntryNativeNumbered(int method);
    public static native void methodEntryFilteredNumbered(int method);
    public static native void methodEntryNativeFilteredNumbered(int method);
}
