// Natives that the benchmark client registers at start-up, to split the cost of the agent's natives:
// nop is the bare JNI call, frame adds the look-up of the caller's frame location.
public class BenchNatives {
    public static native void nop();

    public static native void frame();
}
