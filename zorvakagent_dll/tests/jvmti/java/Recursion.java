/** A recursive method whose calls and frames the tests count. */
final class Recursion {
    private Recursion() {}

    static int down(int n) { /*down-first*/
        if (n == 0) {
            ProviderProbe.callTrace(64);
            ProviderProbe.caller();
            return 0;
        }
        return 1 + down(n - 1); /*down-last*/
    }
}
