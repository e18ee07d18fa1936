/** The test agent's class-load hook rewrites this class's text. */
final class HookTarget {
    private HookTarget() {}

    static String text() {
        return "ORIGINAL";
    }
}
