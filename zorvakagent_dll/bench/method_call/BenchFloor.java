// Empty Java methods: calls to them are the floor of any call-based instrumentation.
public class BenchFloor {
    public static void enter() {
    }

    public static void exit() {
    }
}
