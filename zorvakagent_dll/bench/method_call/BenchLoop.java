// The calling loop; never rewritten.
public class BenchLoop {
    static int run(long calls, int acc) {
        for (long i = 0; i < calls; i++) {
            acc = BenchTarget.work(acc);
        }
        return acc;
    }
}
