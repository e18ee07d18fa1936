package corpus;

import java.io.IOException;
import java.io.Serializable;

/** A class with constants, overloads, handlers and a nested class: most of what a reader meets. */
public class Shapes implements Serializable, Comparable<Shapes> {
    public static final int SIDES = 4;
    public static final long BIG = 1234567890123L;
    public static final double HALF = 0.5;
    public static final float THIRD = 0.33f;
    public static final String LABEL = "shape";
    private static final long serialVersionUID = 7L;

    private int width;
    protected long area;
    transient double ratio;
    volatile Object lock = new Object();

    public Shapes() {
        this(1, 1);
    }

    public Shapes(int width, int height) {
        this.width = width;
        this.area = (long) width * height;
    }

    public int area(int scale) {
        return (int) (area * scale);
    }

    public long area(long scale, long offset) {
        return area * scale + offset;
    }

    public static double ratio(double a, double b) {
        return b == 0 ? 0 : a / b;
    }

    public synchronized int guarded(int[] values) throws IOException {
        int sum = 0;
        try {
            for (int v : values) {
                sum += v;
            }
            if (sum < 0) {
                throw new IOException("negative");
            }
        } catch (ArithmeticException | IllegalStateException e) {
            sum = -1;
        } finally {
            width++;
        }
        return sum;
    }

    public int locked(int delta) {
        synchronized (lock) {
            width += delta;
            return width;
        }
    }

    public String kind(int code) {
        switch (code) {
            case 1: return "one";
            case 2: return "two";
            case 3: return "three";
            case 100: return "hundred";
            default: return LABEL;
        }
    }

    public int sparse(int code) {
        switch (code) {
            case -1000: return 1;
            case 0: return 2;
            case 5000: return 3;
            default: return 4;
        }
    }

    @Override
    public int compareTo(Shapes other) {
        return Integer.compare(width, other.width);
    }

    @Override
    protected void finalize() {
        ratio = 0;
    }

    public static void main(String[] args) {
        Corner c = new Corner(3);
        System.out.println(c.x);
    }

    static final class Corner {
        final int x;

        Corner(int x) {
            this.x = x;
        }
    }
}
