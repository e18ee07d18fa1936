import java.util.List;
import java.util.stream.Collectors;

/** What a modern javac makes: records, a sealed interface, switches on strings, lambdas, string concatenation. */
public final class ModernProgram {
    record Point(int x, int y) {
        int length() {
            return Math.abs(x) + Math.abs(y);
        }
    }

    sealed interface Shape permits Square, Circle {}

    record Square(int side) implements Shape {}

    record Circle(int radius) implements Shape {}

    static String kind(String word) {
        switch (word) {
            case "one":
                return "first";
            case "two":
                return "second";
            default:
                return "other";
        }
    }

    static int area(Shape shape) {
        if (shape instanceof Square s) return s.side() * s.side();
        if (shape instanceof Circle c) return 3 * c.radius() * c.radius();
        return 0;
    }

    static int code(String word) {
        return switch (word) {
            case "one" -> 1;
            case "two" -> 2;
            default -> 0;
        };
    }

    public static void main(String[] args) {
        List<Point> points = List.of(new Point(1, -2), new Point(3, 4), new Point(-5, 0));
        String lengths = points.stream().map(p -> "" + p.length()).collect(Collectors.joining(","));
        System.out.println("lengths " + lengths + " of " + points);
        System.out.println(kind("one") + " " + kind("two") + " " + kind("three"));
        System.out.println("areas " + area(new Square(3)) + " " + area(new Circle(2)));
        System.out.println("codes " + code("one") + code("two") + code("nine"));
    }
}
