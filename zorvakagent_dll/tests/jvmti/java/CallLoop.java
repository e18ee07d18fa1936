/** Times a non-inlined static method called many times; prints nanoseconds per call. */
public final class CallLoop {
    private CallLoop() {}

    static int sink;

    static void callee(int i) {
        sink += i;
    }

    public static void main(String[] args) {
        long calls = Long.parseLong(args[0]);
        for (int i = 0; i < 100_000; i++) callee(i);  // warm-up
        long start = System.nanoTime();
        for (long i = 0; i < calls; i++) callee((int) i);
        long elapsed = System.nanoTime() - start;
        System.out.printf("ns/call %.2f%n", (double) elapsed / calls);
    }
}
