package com.vdx.zorvak;

/** The operating-system services the viewer takes from the native library. */
public class SystemInterface {
    public static native String GetEnv0(String name);
    public static native void SetEnv0(String assignment);
    public static native String FindFile(String variable, String file);
    public static native String FindExecutable(String program);
    public static native boolean canExecute(String path);
    public static native String GetTempFileName(String directory);
    public static native String GetJava2Path();
    public static native String GetRegistryValue(int root, String key, String valueName);
    public static native long GetCycleTime();
    public static native String GetFullVersion();
    public static native int execute0(String program, String arguments, String directory);
    public static native int executeAndWait0(String program, String arguments, String directory);
    public static native boolean isDebug();
    public static native void MultiProcessorBind(int value);
    public static native boolean IsMaximized0();
    public static native void SetWindowState0(int state);
    public static native void Deiconify0();
    public static native int GetWindowHandle0();
    public static native String BrowseForFolder0(String title);
}
