package other;

// Outside the rewritten prefix: its class must reach the VM unchanged.
public class Untouched {
    public static int twice(int v) {
        return v * 2; // untouched line
    }
}
