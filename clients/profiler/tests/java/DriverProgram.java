/** Calls middle ten times, loads Marker (the test client then takes a snapshot and adds a filter), then five more. */
public final class DriverProgram {
    static int leaf(int x) {
        return x + 1;
    }

    static int middle(int x) {
        return leaf(x) + leaf(x + 1);
    }

    public static void main(String[] args) {
        int sum = 0;
        for (int i = 0; i < 10; i++) sum += middle(i);
        sum += new Marker().hashCode() == 0 ? 1 : 0;
        for (int i = 0; i < 5; i++) sum += middle(i);
        System.out.println("sum " + sum);
    }
}

final class Marker {}
