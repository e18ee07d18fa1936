// The method-call microbenchmark: times calls of BenchTarget.work, a static method kept out of line
// (-XX:CompileCommand=dontinline), and prints the best nanoseconds per call over the rounds.
// Usage: java MethodCallBench <calls> [rounds]
public class MethodCallBench {
    public static void main(String[] args) {
        long calls = Long.parseLong(args[0]);
        int rounds = args.length > 1 ? Integer.parseInt(args[1]) : 3;
        int acc = BenchLoop.run(Math.max(1, calls / 10), 0); // warm-up: let the loop compile
        double best = Double.MAX_VALUE;
        for (int r = 0; r < rounds; r++) {
            long start = System.nanoTime();
            acc = BenchLoop.run(calls, acc);
            long took = System.nanoTime() - start;
            best = Math.min(best, (double) took / calls);
        }
        System.out.println("ns_per_call " + best + " checksum " + acc);
    }
}
