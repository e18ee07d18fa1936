// Loaded by each of ParallelLoading's loaders: three step classes, each loaded when work first makes one.
public class ParallelWorker {
    interface Step {
        long apply(long value);
    }

    static final class Add implements Step {
        public long apply(long value) {
            return value + 3; // @add
        }
    }

    static final class Twice implements Step {
        public long apply(long value) {
            return value * 2 % 1000003;
        }
    }

    static final class Negate implements Step {
        public long apply(long value) {
            return -value;
        }
    }

    public static long work(int rounds) {
        Step[] steps = {new Add(), new Twice(), new Negate()};
        long value = 1;
        for (int i = 0; i < rounds; i++) {
            value = steps[i % 3].apply(value); // @step
        }
        return value;
    }
}
