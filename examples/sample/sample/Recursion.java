package sample;

/** Plain recursion, for the call tree. */
final class Recursion {
    private Recursion() {}

    static long fib(int n) {
        if (n < 2) return n;
        return fib(n - 1) + fib(n - 2);
    }

    static long factorial(int n) {
        return n <= 1 ? 1 : n * factorial(n - 1);
    }
}
