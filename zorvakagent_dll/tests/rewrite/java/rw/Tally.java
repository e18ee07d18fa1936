package rw;

// An instance with a constructor, a static initialiser and instance methods.
public class Tally {
    static int created;

    static {
        created = 0; // tally static init
    }

    private int sum;

    public Tally(int start) {
        sum = start; // tally constructor
        created++;
    }

    public void add(int v) {
        sum += v; // tally add
    }

    public int total() {
        return sum;
    }
}
