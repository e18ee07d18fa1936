import java.io.File;
import java.net.URL;
import java.net.URLClassLoader;

// The program the real-JVM adapter tests run: it loads classes (one name twice), starts and joins
// named threads, contends on a monitor, waits and is notified, allocates, collects and recurses.
public class AdapterScenarios {
    static final Object contended = new Object();
    static final Object waitLock = new Object();
    static boolean ready;

    static int down(int n) {
        return n == 0 ? 0 : 1 + down(n - 1);
    }

    static void loadTwins(String twinDirectory) throws Exception {
        URL[] path = {new File(twinDirectory).toURI().toURL()};
        for (int i = 0; i < 2; i++) {
            try (URLClassLoader loader = new URLClassLoader(path, null)) {
                Class<?> twin = loader.loadClass("Twin");
                twin.getMethod("value").invoke(twin.getConstructor().newInstance());
            }
        }
    }

    static void awaitState(Thread thread, Thread.State... states) throws InterruptedException {
        for (;;) {
            Thread.State now = thread.getState();
            for (Thread.State s : states) {
                if (now == s) return;
            }
            Thread.sleep(5);
        }
    }

    static void contend() throws Exception {
        Thread contender;
        synchronized (contended) {
            contender = new Thread(() -> {
                synchronized (contended) {
                    down(1);
                }
            }, "contender");
            contender.start();
            awaitState(contender, Thread.State.BLOCKED);
        }
        contender.join();
    }

    static void waitAndNotify() throws Exception {
        Thread waiter = new Thread(() -> {
            synchronized (waitLock) {
                while (!ready) {
                    try {
                        waitLock.wait(4321);
                    } catch (InterruptedException e) {
                        return;
                    }
                }
            }
        }, "waiter");
        waiter.start();
        awaitState(waiter, Thread.State.TIMED_WAITING);
        synchronized (waitLock) {
            ready = true;
            waitLock.notifyAll();
        }
        waiter.join();
    }

    public static void main(String[] args) throws Exception {
        loadTwins(args[0]);
        Thread worker = new Thread(() -> down(3), "named-worker");
        worker.start();
        worker.join();
        contend();
        waitAndNotify();
        byte[][] keep = new byte[8][];
        for (int i = 0; i < keep.length; i++) keep[i] = new byte[1 << 20];
        System.gc();
        System.out.println("recursion " + down(Integer.parseInt(args[1])) + " " + keep.length);
    } // end of main
}
