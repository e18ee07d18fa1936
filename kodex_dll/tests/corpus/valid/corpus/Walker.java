package corpus;

/** An interface with a default and a static method. */
public interface Walker {
    int STEPS = 10;

    void walk(long distance, double speed);

    default int steps() {
        return STEPS;
    }

    static Walker none() {
        return null;
    }
}
