/** The default-package twin of com.vdx.zorvak.SystemInterface, for viewers that load it unpackaged. */
public class SystemInterface {
    public static native String GetEnv(String name);
    public static native void SetEnv(String assignment);
    public static native String FindFile(String variable, String file);
    public static native String FindExecutable(String program);
    public static native String GetTempFileName(String directory);
    public static native int Execute(String program, String arguments, String directory);
    public static native int ExecuteAndWait(String program, String arguments, String directory);
    public static native boolean isDebug();
}
