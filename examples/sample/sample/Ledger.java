package sample;

/**
 * One lock that both workers take for a while each time, so that one of them waits; the watcher waits
 * on it until every worker has reported.
 */
final class Ledger {
    private long total;
    private int entries;
    private int finished;

    synchronized void add(long amount) {
        total += amount;
        entries++;
        long until = System.nanoTime() + 200_000;  // hold the lock long enough to be contended
        while (System.nanoTime() < until) {
            Thread.onSpinWait();
        }
    }

    synchronized void finished() {
        finished++;
        notifyAll();
    }

    synchronized void awaitFinished(int workers) throws InterruptedException {
        while (finished < workers) {
            wait();
        }
    }

    synchronized long total() {
        return total;
    }

    synchronized int entries() {
        return entries;
    }
}
