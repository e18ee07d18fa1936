package sample;

import java.util.concurrent.CountDownLatch;

/**
 * One lock that both workers take for a while each time, so that they wait for each other; the first
 * entry holds it longest, while the second worker starts, so that it is contended at least once
 * whatever the machine's load. The watcher waits on it until every worker has reported.
 */
final class Ledger {
    private final CountDownLatch firstHeld = new CountDownLatch(1);
    private long total;
    private int entries;
    private int finished;

    synchronized void add(long amount) {
        total += amount;
        entries++;
        long hold = 200_000;
        if (entries == 1) {
            firstHeld.countDown();
            hold = 20_000_000;
        }
        long until = System.nanoTime() + hold;
        while (System.nanoTime() < until) {
            Thread.onSpinWait();
        }
    }

    void awaitFirstEntry() throws InterruptedException {
        firstHeld.await();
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
