import java.io.File;

// The program under analysis in the controller's real-VM test: it works, with a second thread beside
// it, until a marker file appears (the viewer makes it once it has done its part), then ends.
public class ControllerProgram {
    static volatile long sink;

    static void work() {
        long sum = 0;
        for (int i = 0; i < 10000; i++) sum += i * (long) i;
        sink = sum;
    }

    public static void main(String[] args) throws Exception {
        File marker = new File(args[0]);
        long deadline = System.currentTimeMillis() + 60000;
        Thread worker = new Thread(() -> {
            while (!marker.exists() && System.currentTimeMillis() < deadline) {
                work();
                try {
                    Thread.sleep(5);
                } catch (InterruptedException e) {
                    return;
                }
            }
        }, "worker");
        worker.start();
        while (!marker.exists() && System.currentTimeMillis() < deadline) {
            work();
            Thread.sleep(10);
        }
        worker.join();
        System.out.println("program done");
    }
}
