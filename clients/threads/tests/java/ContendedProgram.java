import java.util.concurrent.CountDownLatch;

/**
 * Two threads, alpha and beta, that each block once on the same lock for about 300 ms while the other
 * holds it, and a third, sleeper, that waits 100 ms in Object.wait. The order is fixed by latches.
 */
public final class ContendedProgram {
    static final Object vault = new Object();
    static final Object signal = new Object();

    public static void main(String[] args) throws Exception {
        CountDownLatch alphaHolds = new CountDownLatch(1);
        CountDownLatch betaHolds = new CountDownLatch(1);
        Thread alpha = new Thread(() -> {
            synchronized (vault) {
                alphaHolds.countDown();
                pause(300);
            }
            await(betaHolds);
            synchronized (vault) { // blocked while beta holds the vault
                pause(1);
            }
        }, "alpha");
        Thread beta = new Thread(() -> {
            await(alphaHolds);
            synchronized (vault) { // blocked while alpha holds the vault
                betaHolds.countDown();
                pause(300);
            }
        }, "beta");
        Thread sleeper = new Thread(() -> {
            synchronized (signal) {
                try {
                    signal.wait(100);
                } catch (InterruptedException e) {
                    throw new IllegalStateException(e);
                }
            }
        }, "sleeper");
        alpha.start();
        beta.start();
        sleeper.start();
        alpha.join();
        beta.join();
        sleeper.join();
        System.out.println("done");
    }

    static void pause(long millis) {
        try {
            Thread.sleep(millis);
        } catch (InterruptedException e) {
            throw new IllegalStateException(e);
        }
    }

    static void await(CountDownLatch latch) {
        try {
            latch.await();
        } catch (InterruptedException e) {
            throw new IllegalStateException(e);
        }
    }
}
