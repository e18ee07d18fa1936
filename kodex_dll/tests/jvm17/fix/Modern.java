package fix;

import java.util.ArrayList;
import java.util.List;
import java.util.function.IntBinaryOperator;
import java.util.function.Supplier;
import java.util.stream.Collectors;
import java.util.stream.IntStream;

/** Runs every modern fixture and prints what each computes; the output must not change when instrumented. */
public class Modern {
    public static void main(String[] args) throws Exception {
        // Initialised here rather than on first use: the JVM may hide single steps in a static
        // initialiser that resolution starts, and the line oracle would miss those lines. Texts$1 is the
        // enum switch's map, which javac names so.
        for (String name : new String[] {"fix.Texts$Day", "fix.Texts$1", "fix.Resources"}) Class.forName(name);
        System.out.println("shapes " + Shapes.describeAll());
        System.out.println("texts " + Texts.run());
        System.out.println("resources " + Resources.run());
        System.out.println("loops " + ModernLoops.run());
        System.out.println("lambdas " + lambdas());
        System.out.println("nested " + new Modern().new Inner(4).twice() + " " + new Outer.Nested().name());
    }

    static String lambdas() {
        IntBinaryOperator add = (a, b) -> a + b;
        IntBinaryOperator mul = Math::multiplyExact;
        int base = add.applyAsInt(3, 4);
        Supplier<String> greet = () -> "base=" + base;
        List<Integer> squares = IntStream.rangeClosed(1, 6).map(i -> i * i).boxed().collect(Collectors.toList());
        String joined = squares.stream().filter(i -> i % 2 == 0).map(String::valueOf).collect(Collectors.joining(","));
        Runnable anonymous = new Runnable() {
            int runs;
            public void run() { runs += base; }
            @Override public String toString() { return "runs" + runs; }
        };
        anonymous.run();
        anonymous.run();
        List<Supplier<Integer>> deferred = new ArrayList<>();
        for (int k = 0; k < 3; k++) {
            final int kk = k;
            deferred.add(() -> kk * mul.applyAsInt(kk, 2));
        }
        int sum = 0;
        for (Supplier<Integer> s : deferred) sum += s.get();
        return greet.get() + " " + joined + " " + anonymous + " " + sum;
    }

    class Inner {
        private final int n;
        Inner(int n) { this.n = n; }
        int twice() { return n * 2 + outerBonus(); }
    }

    int outerBonus() { return 1; }

    static class Outer {
        static class Nested {
            String name() { return getClass().getSimpleName() + ":" + getClass().getEnclosingClass().getSimpleName(); }
        }
    }
}
