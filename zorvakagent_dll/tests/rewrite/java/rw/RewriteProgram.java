package rw;

// The program whose classes the rewriting client instruments. Plain bytecode only (no lambdas, no
// string-concatenation call sites), so its classes can drop to a version without stack maps.
// The tests find lines by the markers in the comments; keep one marker per line.
public class RewriteProgram {
    static int depth(int n) {
        if (n == 0) { // depth test
            return 0; // depth base
        }
        return 1 + depth(n - 1); // depth step
    }

    static String classify(int v) {
        switch (v % 3) {
            case 0:
                return "zero"; // classify zero
            case 1:
                return "one"; // classify one
            default:
                return "two"; // classify two
        }
    }

    static int parseOr(String text, int fallback) {
        try {
            return Integer.parseInt(text); // parse try
        } catch (NumberFormatException e) {
            return fallback; // parse fallback
        }
    }

    // The loop's back branch goes to the method's first instruction.
    static int spin(int n) {
        do {
            n -= 2;
        } while (n > 0);
        return n;
    }

    // args[0]: the directory that holds rw.island.Island, off the class path.
    public static void main(String[] args) throws Exception {
        System.out.println("depth " + depth(10)); // main depth
        StringBuilder kinds = new StringBuilder();
        for (int i = 0; i < 7; i++) {
            kinds.append(classify(i)).append(' '); // main classify
        }
        System.out.println(kinds.toString().trim());
        System.out.println("parsed " + (parseOr("41", 0) + parseOr("x", 1)));
        int spun = 0;
        for (int i = 0; i < 3; i++) {
            spun += spin(7 + i); // main spin
        }
        System.out.println("spun " + spun);

        Tally tally = new Tally(5);
        for (int i = 1; i <= 4; i++) {
            tally.add(i);
        }
        System.out.println("tally " + tally.total() + " of " + Tally.created);

        Thread[] workers = new Thread[2];
        for (int i = 0; i < workers.length; i++) {
            workers[i] = new Thread(new Worker(20 + i), "rw-worker-" + i);
            workers[i].start();
        }
        for (Thread worker : workers) {
            worker.join();
        }
        System.out.println("workers " + Worker.finished());
        System.out.println("untouched " + other.Untouched.twice(21));

        java.net.URL[] path = {new java.io.File(args[0]).toURI().toURL()};
        java.net.URLClassLoader isolated = new java.net.URLClassLoader(path, null);
        Class<?> island = isolated.loadClass("rw.island.Island");
        Object tripled = island.getMethod("triple", new Class<?>[] {int.class}).invoke(null, new Object[] {14});
        System.out.println("island " + tripled + " " + (island.getClassLoader() == isolated));
        isolated.close();
    }
}
