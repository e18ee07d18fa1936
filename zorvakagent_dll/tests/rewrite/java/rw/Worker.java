package rw;

// Recursion on threads of its own, each with its own call stack; the monitor block gives the method
// an exception handler.
public class Worker implements Runnable {
    private static final Object lock = new Object();
    private static int done;
    private static int deepest;
    private final int n;

    public Worker(int n) {
        this.n = n;
    }

    public void run() {
        int reached = RewriteProgram.depth(n); // worker run
        synchronized (lock) {
            done++;
            deepest = Math.max(deepest, reached);
        }
    }

    static String finished() {
        synchronized (lock) {
            return done + " deepest " + deepest;
        }
    }
}
