import java.util.ArrayList;
import java.util.List;

/**
 * A small program to profile: recursion on the main thread, two named worker threads, a little
 * allocation and one requested collection. Its output depends only on its argument (default 22), so
 * a run under the agent prints exactly what a plain run prints.
 */
public class Demo {
    public static void main(String[] args) throws InterruptedException {
        int n = args.length > 0 ? Integer.parseInt(args[0]) : 22;
        Fibonacci fibonacci = new Fibonacci();
        long value = fibonacci.compute(n);
        System.out.println("fib(" + n + ") = " + value + " in " + fibonacci.calls() + " calls");

        ShapeWorker shapes = new ShapeWorker(3000);
        TextWorker text = new TextWorker(400);
        Thread shapeThread = new Thread(shapes, "demo-shapes");
        Thread textThread = new Thread(text, "demo-text");
        shapeThread.start();
        textThread.start();
        shapeThread.join();
        textThread.join();
        System.out.println("shapes: " + shapes.count() + " with total area " + shapes.totalArea());
        System.out.println("text: " + text.words() + " words in " + text.characters() + " characters");

        System.gc();
        System.out.println("done");
    }
}

/** Naive recursion; counts its own calls so the profile can be checked against it. */
final class Fibonacci {
    private long calls;

    long compute(int n) {
        calls++;
        return n < 2 ? n : compute(n - 1) + compute(n - 2);
    }

    long calls() {
        return calls;
    }
}

interface Shape {
    long area();
}

final class Square implements Shape {
    private final long side;

    Square(long side) {
        this.side = side;
    }

    public long area() {
        return side * side;
    }
}

final class Rectangle implements Shape {
    private final long width;
    private final long height;

    Rectangle(long width, long height) {
        this.width = width;
        this.height = height;
    }

    public long area() {
        return width * height;
    }
}

/** Allocates a list of shapes and sums their areas through the interface. */
final class ShapeWorker implements Runnable {
    private final int size;
    private int count;
    private long totalArea;

    ShapeWorker(int size) {
        this.size = size;
    }

    public void run() {
        List<Shape> shapes = new ArrayList<>();
        for (int i = 0; i < size; i++) {
            shapes.add(i % 2 == 0 ? new Square(i % 17) : new Rectangle(i % 13, i % 7));
        }
        for (Shape shape : shapes) {
            totalArea += shape.area();
        }
        count = shapes.size();
    }

    int count() {
        return count;
    }

    long totalArea() {
        return totalArea;
    }
}

/** Builds sentences with a StringBuilder and splits them into words. */
final class TextWorker implements Runnable {
    private static final String[] WORDS = {"alpha", "beta", "gamma", "delta", "epsilon"};
    private final int sentences;
    private int words;
    private long characters;

    TextWorker(int sentences) {
        this.sentences = sentences;
    }

    public void run() {
        for (int i = 0; i < sentences; i++) {
            StringBuilder sentence = new StringBuilder();
            for (int w = 0; w <= i % 5; w++) {
                if (w > 0) sentence.append(' ');
                sentence.append(WORDS[(i + w) % WORDS.length]);
            }
            String text = sentence.toString();
            characters += text.length();
            words += text.split(" ").length;
        }
    }

    int words() {
        return words;
    }

    long characters() {
        return characters;
    }
}
