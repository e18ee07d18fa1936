import java.io.File;

// The program the console viewer's real-VM test watches: a main thread and a worker that keep calling
// small methods until a marker file appears (the test makes it when the program is to end by itself)
// or the viewer ends the program; a minute at most.
public class ViewerProgram {
    static volatile long sink;

    static long square(long i) {
        return i * i;
    }

    static void work() {
        long sum = 0;
        for (int i = 0; i < 2000; i++) sum += square(i);
        sink = sum;
    }

    static void runUntil(File marker, long deadline) {
        while (!marker.exists() && System.currentTimeMillis() < deadline) {
            work();
            try {
                Thread.sleep(5);
            } catch (InterruptedException e) {
                return;
            }
        }
    }

    public static void main(String[] args) throws Exception {
        File marker = new File(args[0]);
        long deadline = System.currentTimeMillis() + 60000;
        Thread worker = new Thread(() -> runUntil(marker, deadline), "worker");
        worker.start();
        runUntil(marker, deadline);
        worker.join();
        System.out.println("program done");
    }
}
