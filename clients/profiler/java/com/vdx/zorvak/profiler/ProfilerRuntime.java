package com.vdx.zorvak.profiler;

/**
 * The profiler's calls from rewritten code besides the agent's method natives. The profiler defines
 * this class in the boot loader, so that rewritten classes of every loader reach it, and binds its
 * natives.
 */
public final class ProfilerRuntime {
    private ProfilerRuntime() {}

    /** An exception handler of the rewritten method with this profiler number starts. */
    public static native void caught(int method);

    /** The calling method is about to wait in the call with this profiler number. */
    public static native void parked(int call);

    /** The wait that parked announced is over. */
    public static native void unparked();
}
