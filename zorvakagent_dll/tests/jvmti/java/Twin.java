/** Loaded by two class loaders: two classes of one name. */
public final class Twin {
    public static String name() {
        return "twin";
    }
}
