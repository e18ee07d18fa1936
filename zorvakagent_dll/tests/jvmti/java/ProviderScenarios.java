import java.lang.ref.ReferenceQueue;
import java.lang.ref.WeakReference;
import java.net.URL;
import java.net.URLClassLoader;
import java.util.concurrent.CountDownLatch;

/** The Java side of the provider tests: each argument names one scenario, run in order. */
public final class ProviderScenarios {
    private ProviderScenarios() {}

    public static void main(String[] args) throws Exception {
        for (String scenario : args) {
            switch (scenario) {
                case "threads" -> threads();
                case "monitors" -> monitors();
                case "alloc" -> alloc();
                case "recursion" -> System.out.println("depth " + Recursion.down(10));
                case "receiver" -> receiver();
                case "twins" -> twins();
                case "hook" -> System.out.println("text " + HookTarget.text());
                case "holder" -> holder();
                case "heap" -> heap();
                case "system" -> system();
                case "cpu" -> cpu();
                case "exit" -> ProviderProbe.exit(3);
                case "rungc" -> ProviderProbe.runGC();
                case "suspend" -> suspend();
                case "endheld" -> endHeld();
                default -> throw new IllegalArgumentException(scenario);
            }
        }
    }

    static void threads() throws InterruptedException {
        Thread[] workers = new Thread[3];
        for (int i = 0; i < workers.length; i++) {
            workers[i] = new Thread(() -> Math.sqrt(42.0), "worker-" + (i + 1));
            workers[i].start();
        }
        for (Thread worker : workers) worker.join();
        // A cleared reference gives the reference handler, alive since before VM init, Java work to do.
        cleared = new WeakReference<>(new Object(), clearedQueue);
        System.gc();
        System.gc();
        if (clearedQueue.remove(20000) == null) throw new IllegalStateException("reference not enqueued");
    }

    static final ReferenceQueue<Object> clearedQueue = new ReferenceQueue<>();
    static WeakReference<Object> cleared;

    static final class LockA {}

    static final class LockB {}

    static void awaitState(Thread thread, Thread.State state) throws InterruptedException {
        long deadline = System.currentTimeMillis() + 20000;
        while (thread.getState() != state) {
            if (System.currentTimeMillis() > deadline) throw new IllegalStateException(thread.getName() + " " + thread.getState());
            Thread.sleep(5);
        }
    }

    static void monitors() throws InterruptedException {
        LockA a = new LockA();
        LockB b = new LockB();
        ProviderProbe.tag("lockA", a);
        ProviderProbe.tag("lockB", b);
        CountDownLatch held = new CountDownLatch(1);
        CountDownLatch release = new CountDownLatch(1);
        Thread holder = new Thread(() -> {
            synchronized (a) {
                held.countDown();
                try {
                    release.await();
                } catch (InterruptedException e) {
                    throw new IllegalStateException(e);
                }
            }
        }, "holder");
        Thread blocker = new Thread(() -> {
            synchronized (a) {
                a.hashCode();
            }
        }, "blocker");
        Thread waiter = new Thread(() -> {
            synchronized (b) {
                try {
                    b.wait(60000);
                } catch (InterruptedException e) {
                    throw new IllegalStateException(e);
                }
            }
        }, "waiter");
        holder.start();
        held.await();
        blocker.start();
        waiter.start();
        awaitState(blocker, Thread.State.BLOCKED);
        awaitState(waiter, Thread.State.TIMED_WAITING);
        ProviderProbe.dumpMonitors();
        ProviderProbe.traceOf("waiter");
        release.countDown();
        synchronized (b) {
            b.notifyAll();
        }
        holder.join();
        blocker.join();
        waiter.join();
    }

    static Object keep;

    static void alloc() throws InterruptedException {
        Blob[] blobs = new Blob[100];
        for (int i = 0; i < blobs.length; i++) blobs[i] = new Blob(i);
        ProviderProbe.tag("blob0", blobs[0]);
        keep = new Blob[3];
        blobs = null;
        System.gc();
        Thread.sleep(100);
        System.gc();
        Thread.sleep(100);
    }

    static void receiver() {
        Blob blob = new Blob(1);
        ProviderProbe.tag("receiver", blob);
        blob.touch();
    }

    static void twins() throws Exception {
        URL here = ProviderScenarios.class.getProtectionDomain().getCodeSource().getLocation();
        for (int i = 0; i < 2; i++) {
            URLClassLoader loader = new URLClassLoader(new URL[] {here}, null);
            Class<?> twin = loader.loadClass("Twin");
            System.out.println("twin " + twin.getMethod("name").invoke(null) + " " + (twin.getClassLoader() == loader));
        }
    }

    static void holder() throws Exception {
        Class<?> holder = Class.forName("com.vdx.zorvak.agentinfo.AgentInfo");
        System.out.println("holder loader " + holder.getClassLoader());
    }

    static Blob kept;

    static void heap() {
        kept = new Blob(5);
        ProviderProbe.tag("kept", kept);
        ProviderProbe.heapDump();
    }

    static void system() throws InterruptedException {
        System.out.println("system " + ProviderProbe.systemThread(5) + " " + ProviderProbe.systemThread(11));
        Thread.sleep(300);
    }

    static void cpu() {
        long before = ProviderProbe.cpuTime();
        double x = 0;
        for (int i = 0; i < 20_000_000; i++) x += Math.sqrt(i);
        long after = ProviderProbe.cpuTime();
        System.out.println("cpu " + before + " " + after + " " + (x > 0));
    }

    static volatile long spins;
    static volatile boolean stopSpinning;

    // A thread stopped through the VM makes no progress, and a collection (a safepoint) still runs.
    static void suspend() throws InterruptedException {
        Thread spinner = new Thread(() -> {
            while (!stopSpinning) spins++;
        }, "spinner");
        spinner.start();
        while (spins == 0) Thread.sleep(1);
        int suspended = ProviderProbe.suspend("spinner");
        long before = spins;
        Thread.sleep(200);
        long during = spins - before;
        long start = System.nanoTime();
        System.gc();
        long gcMillis = (System.nanoTime() - start) / 1_000_000;
        int again = ProviderProbe.suspend("spinner");
        int resumed = ProviderProbe.resume("spinner");
        long after = spins;
        Thread.sleep(100);
        long progress = spins - after;
        int resumedAgain = ProviderProbe.resume("spinner");
        int unknown = ProviderProbe.suspend("nobody");
        stopSpinning = true;
        spinner.join();
        System.out.println("suspend " + suspended + " during " + during + " gc " + (gcMillis < 10000) + " again " + again
                + " resumed " + resumed + " progress " + (progress > 0) + " resumed_again " + resumedAgain + " unknown " + unknown);
    }

    // The worker ends while this thread holds its Thread object, which the VM locks on the worker's way
    // out: the worker's last monitor event comes after its end.
    static void endHeld() throws InterruptedException {
        Thread worker = new Thread(() -> Math.sqrt(2.0), "end-held");
        synchronized (worker) {
            worker.start();
            Thread.sleep(300);
        }
        worker.join();
    }
}
