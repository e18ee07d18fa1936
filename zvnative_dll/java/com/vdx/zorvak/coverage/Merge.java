package com.vdx.zorvak.coverage;

/** The viewer's coverage merge. */
public class Merge {
    public static native String mergeSnapshots(String[] inputs, String output);
    public static native String WhyFailed();
}
