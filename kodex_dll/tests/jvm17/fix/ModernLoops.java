package fix;

/** Loops whose first instruction is a branch target at offset 0, and merges with uninitialized objects. */
public final class ModernLoops {
    private ModernLoops() {}

    // The condition is the first instruction: the loop jumps back to offset 0.
    static int halve(int n) {
        while (n > 1) n /= 2;
        return n;
    }

    static int countDown(int n) {
        do {
            n -= 3;
        } while (n > 0);
        return n;
    }

    static int forever(int n) {
        for (;;) {
            if (n % 7 == 0) return n;
            n++;
        }
    }

    // The conditional argument makes frames with the uninitialized new object on the stack.
    static String pick(boolean flag, int n) {
        return new StringBuilder(flag ? "yes" : "no").append(n > 2 ? n : -n).toString();
    }

    static int nested(int n) {
        int hits = 0;
        outer:
        for (int i = 0; i < n; i++) {
            for (int j = 0; j < n; j++) {
                if (i * j > 12) break outer;
                if ((i + j) % 3 == 0) continue;
                try {
                    if (j == 2) throw new IllegalStateException();
                    hits++;
                } catch (IllegalStateException e) {
                    hits += 10;
                }
            }
        }
        return hits;
    }

    static String run() {
        return halve(100) + " " + countDown(10) + " " + forever(9) + " " + pick(true, 3) + " " + pick(false, 1)
                + " " + nested(6);
    }
}
