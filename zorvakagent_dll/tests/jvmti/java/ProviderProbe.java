/** Natives of the test agent, registered when the provider reports this class. */
final class ProviderProbe {
    private ProviderProbe() {}

    static native void dumpMonitors();

    static native void heapDump();

    static native void callTrace(int depth);

    static native void traceOf(String threadName);

    static native void caller();

    static native void tag(String name, Object object);

    static native long cpuTime();

    static native void runGC();

    static native int systemThread(int priority);

    static native void exit(int code);

    /** The JVMPI result of suspending or resuming the thread its start event named. */
    static native int suspend(String threadName);

    static native int resume(String threadName);
}
