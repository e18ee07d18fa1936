package sample;

/** Adds its rounds to the ledger, taking the shared lock each time; a follower starts once the ledger is held. */
final class Worker implements Runnable {
    private final Ledger ledger;
    private final int rounds;
    private final boolean follower;

    Worker(Ledger ledger, int rounds, boolean follower) {
        this.ledger = ledger;
        this.rounds = rounds;
        this.follower = follower;
    }

    @Override
    public void run() {
        if (follower) {
            try {
                ledger.awaitFirstEntry();
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();  // never happens in the sample
                return;
            }
        }
        for (int round = 1; round <= rounds; round++) {
            ledger.add(round);
        }
        ledger.finished();
    }
}
