package corpus;

/** An abstract class whose methods have no code, with a wide local frame. */
public abstract class Abstract {
    public abstract void run(int a, long b);

    protected native int peek(Object o);

    static long wide(long a, long b, long c, double d, double e) {
        long[] many = new long[300];
        int i = 0;
        long x = a;
        while (i < many.length) {
            many[i] = x + b * c;
            i += 1;
            x = (long) (x * d + e);
        }
        return many[299];
    }
}
