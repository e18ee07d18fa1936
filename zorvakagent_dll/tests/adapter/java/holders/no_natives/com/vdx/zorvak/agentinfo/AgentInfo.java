package com.vdx.zorvak.agentinfo;

// A holder without the natives: registering them must fail.
public final class AgentInfo {
    public static boolean profile;
}
