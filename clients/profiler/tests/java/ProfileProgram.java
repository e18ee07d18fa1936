/**
 * A program whose call tree is known: a method calling a leaf twice, ten times; recursion; exceptions
 * thrown one frame below where they are caught; a wait; a second thread named worker.
 */
public final class ProfileProgram {
    static int leaf(int x) {
        return x + 1;
    }

    static int middle(int x) {
        return leaf(x) + leaf(x + 1);
    }

    static long fib(int n) {
        return n < 2 ? n : fib(n - 1) + fib(n - 2);
    }

    static int thrower(int x) {
        if (x % 2 == 0) throw new IllegalStateException("even");
        return x;
    }

    static int catcher(int x) {
        try {
            return thrower(x);
        } catch (IllegalStateException e) {
            return leaf(-1);
        }
    }

    static void waiter() throws InterruptedException {
        Object lock = new Object();
        synchronized (lock) {
            lock.wait(50);
        }
    }

    public static void main(String[] args) throws Exception {
        int sum = 0;
        for (int i = 0; i < 10; i++) sum += middle(i);
        sum += (int) fib(10);
        for (int i = 0; i < 4; i++) sum += catcher(i);
        waiter();
        Thread worker = new Thread(() -> middle(5), "worker");
        worker.start();
        worker.join();
        System.out.println("sum " + sum);
    }
}
