import com.vdx.zorvak.SystemInterface;

/**
 * Runs SystemInterface commands from its arguments and prints what each answers, one line each. A command
 * starting with "plain-" goes to the default-package twin instead.
 */
public class SystemDriver {
    public static void main(String[] args) throws Exception {
        System.loadLibrary("zvnative");
        for (int i = 0; i < args.length; ++i) {
            String command = args[i];
            boolean plain = command.startsWith("plain-");
            String name = plain ? command.substring(6) : command;
            String answer;
            switch (name) {
                case "getenv":
                    answer = codePoints(plain ? Twin.getEnv(arg(args[++i])) : SystemInterface.GetEnv0(arg(args[++i])));
                    break;
                case "setenv":
                    if (plain) Twin.setEnv(args[++i]); else SystemInterface.SetEnv0(args[++i]);
                    answer = "done";
                    break;
                case "find": {
                    String variable = arg(args[++i]), file = arg(args[++i]);
                    answer = plain ? Twin.findFile(variable, file) : SystemInterface.FindFile(variable, file);
                    break;
                }
                case "executable":
                    answer = plain ? Twin.findExecutable(args[++i]) : SystemInterface.FindExecutable(args[++i]);
                    break;
                case "can":
                    answer = "" + SystemInterface.canExecute(args[++i]);
                    break;
                case "temp":
                    answer = plain ? Twin.tempFileName(arg(args[++i])) : SystemInterface.GetTempFileName(arg(args[++i]));
                    break;
                case "registry": {
                    int root = Integer.parseInt(args[++i]);
                    String key = args[++i], valueName = arg(args[++i]);
                    answer = SystemInterface.GetRegistryValue(root, key, valueName);
                    break;
                }
                case "java2":
                    answer = SystemInterface.GetJava2Path();
                    break;
                case "cycles": {
                    long first = SystemInterface.GetCycleTime();
                    Thread.sleep(50);
                    long second = SystemInterface.GetCycleTime();
                    answer = (first > 0) + " " + (second - first > 0);
                    System.out.println("cycle rate " + (second - first) / 50 * 1000);
                    break;
                }
                case "version":
                    answer = SystemInterface.GetFullVersion();
                    break;
                case "execute":
                case "wait": {
                    String program = args[++i], arguments = args[++i], directory = arg(args[++i]);
                    int status = name.equals("execute")
                            ? (plain ? Twin.execute(program, arguments, directory) : SystemInterface.execute0(program, arguments, directory))
                            : (plain ? Twin.executeAndWait(program, arguments, directory)
                                     : SystemInterface.executeAndWait0(program, arguments, directory));
                    answer = "" + status;
                    break;
                }
                case "debug":
                    answer = "" + (plain ? Twin.isDebug() : SystemInterface.isDebug());
                    break;
                case "windows":
                    SystemInterface.MultiProcessorBind(1);
                    SystemInterface.SetWindowState0(2);
                    SystemInterface.Deiconify0();
                    answer = SystemInterface.IsMaximized0() + " " + SystemInterface.GetWindowHandle0() + " ["
                            + SystemInterface.BrowseForFolder0("pick") + "]";
                    break;
                default:
                    throw new IllegalArgumentException(command);
            }
            System.out.println(command + " " + answer);
        }
    }

    static String arg(String text) {
        return text.equals("null") ? null : text;
    }

    // The text's characters as numbers, so that no console encoding can change them.
    static String codePoints(String text) {
        if (text == null) return "null";
        StringBuilder out = new StringBuilder();
        text.codePoints().forEach(c -> out.append(out.length() == 0 ? "" : ",").append(c));
        return out.toString();
    }

    /** Calls into the default-package twin, which a named package cannot name directly. */
    static class Twin {
        static final Class<?> twin;
        static {
            try {
                twin = Class.forName("SystemInterface");
            } catch (ClassNotFoundException e) {
                throw new IllegalStateException(e);
            }
        }

        static Object call(String method, Class<?>[] types, Object... values) {
            try {
                return twin.getMethod(method, types).invoke(null, values);
            } catch (ReflectiveOperationException e) {
                throw new IllegalStateException(e);
            }
        }

        static final Class<?>[] ONE = {String.class}, TWO = {String.class, String.class},
                THREE = {String.class, String.class, String.class}, NONE = {};

        static String getEnv(String n) { return (String) call("GetEnv", ONE, n); }
        static void setEnv(String a) { call("SetEnv", ONE, a); }
        static String findFile(String v, String f) { return (String) call("FindFile", TWO, v, f); }
        static String findExecutable(String p) { return (String) call("FindExecutable", ONE, p); }
        static String tempFileName(String d) { return (String) call("GetTempFileName", ONE, d); }
        static int execute(String p, String a, String d) { return (Integer) call("Execute", THREE, p, a, d); }
        static int executeAndWait(String p, String a, String d) { return (Integer) call("ExecuteAndWait", THREE, p, a, d); }
        static boolean isDebug() { return (Boolean) call("isDebug", NONE); }
    }
}
