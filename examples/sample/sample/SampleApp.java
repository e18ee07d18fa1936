package sample;

/**
 * The bundled sample program of the main job: recursion on the main thread, two workers that contend
 * for one lock, a watcher thread that waits for them, some text work with a lambda and a switch on
 * strings, and branches that a normal run never takes. Its output depends only on its argument
 * (default 24), so a run under the agent prints what a plain run prints.
 */
public final class SampleApp {
    private SampleApp() {}

    public static void main(String[] args) throws InterruptedException {
        int size = args.length > 0 ? Integer.parseInt(args[0]) : 24;
        if (size < 0) {
            System.out.println("the size must not be negative");  // never taken in the main job
            return;
        }
        System.out.println("fib(" + size + ") = " + Recursion.fib(size));
        System.out.println("5! = " + Recursion.factorial(5));

        Ledger ledger = new Ledger();
        Watcher watcher = new Watcher(ledger, 2);
        Thread watching = new Thread(watcher, "watcher");
        watching.setDaemon(true);
        watching.start();
        Thread[] workers = {
            new Thread(new Worker(ledger, 40, false), "worker-1"), new Thread(new Worker(ledger, 40, true), "worker-2")
        };
        for (Thread worker : workers) worker.start();
        for (Thread worker : workers) worker.join();
        watching.join();
        System.out.println("ledger: " + ledger.total() + " in " + ledger.entries() + " entries");

        System.out.println(Words.summarize("the quick brown fox jumps over the lazy dog and the cat"));
    }
}
