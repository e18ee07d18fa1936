package sample;

/** Adds its rounds to the ledger, taking the shared lock each time. */
final class Worker implements Runnable {
    private final Ledger ledger;
    private final int rounds;

    Worker(Ledger ledger, int rounds) {
        this.ledger = ledger;
        this.rounds = rounds;
    }

    @Override
    public void run() {
        for (int round = 1; round <= rounds; round++) {
            ledger.add(round);
        }
        ledger.finished();
    }
}
