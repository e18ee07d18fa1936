package fix;

import java.util.ArrayList;
import java.util.List;

/** try-with-resources with suppressed exceptions, finally blocks and nested handlers. */
public final class Resources {
    private static final List<String> events = new ArrayList<>();

    static final class Res implements AutoCloseable {
        private final String name;
        private final boolean failOnClose;
        Res(String name, boolean failOnClose) {
            this.name = name;
            this.failOnClose = failOnClose;
            events.add("open " + name);
        }
        @Override
        public void close() {
            events.add("close " + name);
            if (failOnClose) throw new IllegalStateException("close " + name);
        }
    }

    private Resources() {}

    static int use(int mode) {
        try (Res a = new Res("a" + mode, mode == 2); Res b = new Res("b" + mode, false)) {
            if (mode == 1) throw new RuntimeException("body " + mode);
            return mode * 10;
        } catch (RuntimeException e) {
            events.add("caught " + e.getMessage() + " suppressed " + e.getSuppressed().length);
            return -1;
        } finally {
            events.add("finally " + mode);
        }
    }

    static String run() {
        int sum = 0;
        for (int mode = 0; mode < 3; mode++) sum += use(mode);
        return sum + " " + String.join("|", events);
    }
}
