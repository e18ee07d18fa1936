import java.io.File;
import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;

// The numbered natives' program: a recursive method called on three threads at once, and one class
// name defined by two loaders. Plain bytecode (no invokedynamic), so that it can be downgraded to a
// version without stack maps and rewritten. Usage: NumberedScenario <directory holding NumberedTwin>
public class NumberedScenario {
    static int down(int n) {
        if (n == 0) return 0;
        return 1 + down(n - 1);
    }

    public static void main(String[] args) throws Exception {
        final int[] totals = new int[3];
        Thread[] threads = new Thread[3];
        for (int i = 0; i < threads.length; i++) {
            final int which = i;
            threads[i] = new Thread(new Runnable() {
                public void run() {
                    int total = 0;
                    for (int round = 0; round < 200; round++) total += down(10 + which);
                    totals[which] = total;
                }
            }, "down-" + i);
        }
        for (Thread thread : threads) thread.start();
        for (Thread thread : threads) thread.join();

        // Loaders without a parent: each defines a NumberedTwin of its own from the same file.
        URL here = new File(args[0]).toURI().toURL();
        StringBuilder names = new StringBuilder();
        for (int i = 0; i < 2; i++) {
            URLClassLoader loader = new URLClassLoader(new URL[] {here}, null);
            Method name = loader.loadClass("NumberedTwin").getMethod("name");
            for (int call = 0; call <= i; call++) names.append(name.invoke(null)).append(' ');
        }
        System.out.println("totals " + totals[0] + " " + totals[1] + " " + totals[2] + " twins " + names);
    }
}
