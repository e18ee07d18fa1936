// The only class the benchmark client rewrites.
public class BenchTarget {
    static int work(int x) {
        return x * 31 + 7;
    }
}
