package corpus;

import java.util.function.IntSupplier;

/** Uses invokedynamic, so its pool holds the newer constant kinds. */
public class Lambda {
    public static IntSupplier supplier(int v) {
        return () -> v + 1;
    }
}
