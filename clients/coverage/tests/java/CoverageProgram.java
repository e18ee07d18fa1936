import java.util.function.IntUnaryOperator;

/**
 * A program whose line and method counts are known: a static initialiser, a constructor, a loop at the
 * top of a method, an untaken branch, an exception caught a frame above where it is thrown, a lambda,
 * and a method that two threads run 100000 times each. Lines are found by their marker comments.
 */
public final class CoverageProgram {
    static final int[] TABLE;

    static {
        TABLE = new int[] {1, 2, 3}; // @static
    }

    private final int base;

    CoverageProgram(int base) {
        this.base = base; // @constructor
    }

    int plus(int x) {
        return base + x; // @plus
    }

    static int countdown(int n) {
        while (n > 0) { // @loop
            n--; // @loopbody
        }
        return n; // @loopend
    }

    static int classify(int x) {
        if (x > 100) {
            return -1; // @never
        }
        return x; // @always
    }

    static int safeDivide(int a, int b) {
        try {
            return divide(a, b); // @try
        } catch (ArithmeticException e) {
            return 0; // @caught
        }
    }

    static int divide(int a, int b) {
        return a / b; // @divide
    }

    static int hot(int k) {
        return k & 1; // @hot
    }

    public static void main(String[] args) throws Exception {
        CoverageProgram program = new CoverageProgram(TABLE[1]);
        int sum = 0;
        for (int i = 0; i < 3; i++) {
            sum += program.plus(i);
        }
        sum += countdown(5);
        sum += classify(7);
        sum += safeDivide(6, 3) + safeDivide(1, 0);
        IntUnaryOperator twice = v -> {
            return v * 2; // @lambda
        };
        for (int i = 0; i < 4; i++) {
            sum += twice.applyAsInt(i);
        }
        Thread[] threads = new Thread[2];
        int[] results = new int[2];
        for (int t = 0; t < threads.length; t++) {
            final int slot = t;
            threads[t] = new Thread(() -> {
                int mine = 0;
                for (int k = 0; k < 100000; k++) {
                    mine += hot(k);
                }
                results[slot] = mine;
            });
            threads[t].start();
        }
        for (Thread t : threads) {
            t.join();
        }
        System.out.println("sum " + (sum + results[0] + results[1]));
    }
}
