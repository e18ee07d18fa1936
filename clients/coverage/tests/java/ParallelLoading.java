import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Paths;
import java.util.concurrent.CyclicBarrier;

// Eight threads, each with a class loader of its own, load the same worker classes at the same moment
// and run them, so that the classes are rewritten on eight loader threads at once.
public class ParallelLoading {
    static final int THREADS = 8;

    public static void main(String[] args) throws Exception {
        URL classes = Paths.get(args[0]).toUri().toURL();
        CyclicBarrier start = new CyclicBarrier(THREADS);
        long[] results = new long[THREADS];
        Thread[] workers = new Thread[THREADS];
        for (int t = 0; t < THREADS; t++) {
            final int index = t;
            workers[t] = new Thread(() -> {
                try (URLClassLoader loader =
                        new URLClassLoader(new URL[] {classes}, ClassLoader.getPlatformClassLoader())) {
                    start.await();
                    Class<?> worker = Class.forName("ParallelWorker", true, loader);
                    results[index] = (Long) worker.getMethod("work", int.class).invoke(null, 999);
                } catch (Exception e) {
                    throw new RuntimeException(e);
                }
            });
            workers[t].start();
        }
        long sum = 0;
        for (int t = 0; t < THREADS; t++) {
            workers[t].join();
            sum += results[t];
        }
        System.out.println("sum " + sum);
    }
}
