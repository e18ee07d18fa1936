package sample;

/** Waits on the ledger until the workers are done: time spent waiting, not running. */
final class Watcher implements Runnable {
    private final Ledger ledger;
    private final int workers;

    Watcher(Ledger ledger, int workers) {
        this.ledger = ledger;
        this.workers = workers;
    }

    @Override
    public void run() {
        try {
            ledger.awaitFinished(workers);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();  // never happens in the sample
        }
    }
}
