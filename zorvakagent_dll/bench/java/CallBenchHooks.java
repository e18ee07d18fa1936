// Empty static methods with the natives' names: what a call-based instrumentation costs at least.
public class CallBenchHooks {
    public static void methodEntry() {}
    public static void methodExit() {}
    public static void lineExecute(int line) {}
}
