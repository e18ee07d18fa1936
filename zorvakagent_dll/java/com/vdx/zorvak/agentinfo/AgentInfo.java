package com.vdx.zorvak.agentinfo;

/**
 * The holder of the agent's natives. Rewritten classes call these on method entry and exit and on
 * executed lines; the agent registers the implementations and sets {@code profile} once the VM is
 * initialised. It sits on the boot class path so classes of every loader can reach it.
 */
public final class AgentInfo {
    /** True once the agent's natives are in place. */
    public static boolean profile;

    private AgentInfo() {}

    public static native void methodEntry();

    public static native void methodExit();

    public static native void methodEntryNative();

    public static native void methodExitNative();

    public static native void methodEntryFiltered();

    public static native void methodExitFiltered();

    public static native void methodEntryNativeFiltered();

    public static native void methodExitNativeFiltered();

    public static native void lineExecute(int line);

    /** Entries that name their method by the number the agent gave out for it (AG_ReserveMethodNumber). */
    public static native void methodEntryNumbered(int method);

    public static native void methodEntryNativeNumbered(int method);

    public static native void methodEntryFilteredNumbered(int method);

    public static native void methodEntryNativeFilteredNumbered(int method);
}
