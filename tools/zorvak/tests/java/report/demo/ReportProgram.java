package report.demo;

// The program that report_jvm_test profiles and covers: a main thread and a worker named "worker",
// each with a call tree of their own, and a branch that never runs. Markers name the lines the test
// looks at.
public class ReportProgram {
    static int leaf(int n) {
        return n * 3 + 1; // @leaf
    }

    static int compute(int n) {
        int sum = 0;
        for (int i = 0; i < n; i++) {
            sum += leaf(i);
        }
        if (sum < 0) {
            sum = -sum; // @never
        }
        return sum;
    }

    public static void main(String[] args) throws Exception {
        Thread worker = new Thread(() -> System.out.println("worker " + compute(200)), "worker");
        worker.start();
        worker.join();
        System.out.println("main " + compute(100));
    }
}
