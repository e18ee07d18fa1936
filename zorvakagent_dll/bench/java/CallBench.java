// The method-call microbenchmark: a static method (kept out of line by the launcher's compile command)
// called n times after a warm-up; prints the nanoseconds per call.
public class CallBench {
    static int sink;
    static void target(int i) {
        sink += i;
    }
    public static void main(String[] args) {
        long n = Long.parseLong(args[0]);
        for (int i = 0; i < 2_000_000; i++) target(i);
        long t0 = System.nanoTime();
        for (long i = 0; i < n; i++) target((int) i);
        long t1 = System.nanoTime();
        System.out.println("ns/call " + (t1 - t0) / (double) n + " sink " + sink);
    }
}
