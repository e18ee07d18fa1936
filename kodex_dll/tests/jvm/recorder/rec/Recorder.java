package rec;

import java.io.FileOutputStream;
import java.io.IOException;
import java.io.PrintStream;

/** Receives the calls inserted into instrumented fixtures and writes what it saw when the VM ends. */
public final class Recorder {
    private static final StringBuilder log = new StringBuilder();

    static {
        Runtime.getRuntime().addShutdownHook(new Thread() {
            public void run() {
                String path = System.getProperty("recorder.out");
                if (path == null) return;
                try {
                    PrintStream out = new PrintStream(new FileOutputStream(path));
                    out.print(log);
                    out.close();
                } catch (IOException e) {
                    throw new RuntimeException(e);
                }
            }
        });
    }

    private Recorder() {}

    public static synchronized void enter(String method) { log.append("enter ").append(method).append('\n'); }

    public static synchronized void exit(String method) { log.append("exit ").append(method).append('\n'); }

    public static synchronized void line(int n) { log.append("line ").append(n).append('\n'); }
}
