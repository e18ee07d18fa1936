// Defined twice, by two loaders of NumberedScenario.
public class NumberedTwin {
    public static String name() {
        return "twin";
    }
}
