package com.vdx.zorvak.profiler;

/** One call-context tree node as the viewer holds it, filled by ZVCCTModel.getCCTNode. */
public class ZVCCTNode {
    public int method_id;
    public int first_child_or_recursive_parent;
    public boolean is_recursive;
    public boolean is_included;
    public ZVMethodData data;
}
