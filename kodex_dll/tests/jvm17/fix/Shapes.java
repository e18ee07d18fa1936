package fix;

import java.util.List;

/** Sealed interfaces, records, pattern matching and switch expressions. */
public final class Shapes {
    sealed interface Shape permits Circle, Square, Rect {}

    record Circle(double r) implements Shape {}

    record Square(int side) implements Shape {}

    record Rect(int w, int h) implements Shape {
        Rect {
            if (w < 0 || h < 0) throw new IllegalArgumentException("negative " + w + "x" + h);
        }
        int area() { return w * h; }
    }

    private Shapes() {}

    static long area(Shape s) {
        if (s instanceof Circle c) return Math.round(Math.PI * c.r() * c.r());
        if (s instanceof Square sq) return (long) sq.side() * sq.side();
        return ((Rect) s).area();
    }

    static String kind(Shape s) {
        return switch (s.getClass().getSimpleName()) {
            case "Circle" -> "round";
            case "Square", "Rect" -> "angular";
            default -> "unknown";
        };
    }

    static String describeAll() {
        StringBuilder out = new StringBuilder();
        List<Shape> shapes = List.of(new Circle(2), new Square(3), new Rect(2, 5), new Rect(0, 7));
        for (Shape s : shapes) out.append(kind(s)).append('=').append(area(s)).append(' ');
        try {
            new Rect(-1, 2);
        } catch (IllegalArgumentException e) {
            out.append(e.getMessage()).append(' ');
        }
        out.append(new Rect(1, 2)).append(' ').append(new Rect(1, 2).equals(new Rect(1, 2)));
        out.append(' ').append(new Circle(1.5).hashCode() == new Circle(1.5).hashCode());
        return out.toString();
    }
}
