package bench;

import java.util.ArrayList;
import java.util.Collections;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * CPU-bound work of the kind instrumentation pays for most: loops, collections, strings and many
 * small methods (getters, virtual calls, recursion). Runs ROUNDS rounds (argument 1, default 40)
 * after WARMUP rounds (argument 2, default 5) and prints the measured rounds' time and a checksum, so
 * that every run is seen to do the same work.
 */
public final class Workload {
    interface Shape {
        long area();
    }

    static final class Rect implements Shape {
        private final int w, h;

        Rect(int w, int h) {
            this.w = w;
            this.h = h;
        }

        int width() {
            return w;
        }

        int height() {
            return h;
        }

        public long area() {
            return (long) width() * height();
        }
    }

    static final class Square implements Shape {
        private final int side;

        Square(int side) {
            this.side = side;
        }

        public long area() {
            return (long) side * side;
        }
    }

    static int fib(int n) {
        return n < 2 ? n : fib(n - 1) + fib(n - 2);
    }

    static int mix(int a, int b) {
        return (a * 31) ^ (b + 7);
    }

    static boolean even(int x) {
        return (x & 1) == 0;
    }

    static long shapes(int n) {
        List<Shape> list = new ArrayList<>();
        for (int i = 0; i < n; i++) list.add(even(i) ? new Rect(i % 17 + 1, i % 5 + 1) : new Square(i % 11 + 1));
        long total = 0;
        for (Shape s : list) total += s.area();
        return total;
    }

    static long sorting(int n) {
        List<Integer> values = new ArrayList<>();
        int seed = 12345;
        for (int i = 0; i < n; i++) {
            seed = mix(seed, i);
            values.add(seed & 0xFFFF);
        }
        Collections.sort(values);
        long sum = 0;
        for (int i = 0; i < values.size(); i += 7) sum += values.get(i);
        return sum;
    }

    static long words(int n) {
        StringBuilder text = new StringBuilder();
        for (int i = 0; i < n; i++) text.append("w").append(i % 97).append(' ');
        Map<String, Integer> counts = new HashMap<>();
        for (String word : text.toString().split(" ")) counts.merge(word, 1, Integer::sum);
        long total = 0;
        for (Map.Entry<String, Integer> e : counts.entrySet()) total += e.getKey().length() * (long) e.getValue();
        return total;
    }

    static long round() {
        return shapes(20000) + sorting(20000) + words(20000) + fib(20);
    }

    public static void main(String[] args) {
        int rounds = args.length > 0 ? Integer.parseInt(args[0]) : 40;
        int warmup = args.length > 1 ? Integer.parseInt(args[1]) : 5;
        long check = 0;
        for (int i = 0; i < warmup; i++) check += round();
        long start = System.nanoTime();
        for (int i = 0; i < rounds; i++) check += round();
        long elapsed = System.nanoTime() - start;
        System.out.println("measured_ms " + elapsed / 1000000 + " checksum " + check);
    }
}
