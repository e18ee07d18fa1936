package com.vdx.zorvak.profiler;

/** One node's values, filled by ZVCCTModel.getCCTNode. */
public class ZVMethodData {
    public long self_time;
    public long hier_time;
    public int self_memory;
    public int hier_memory;
    public int num_calls;
}
