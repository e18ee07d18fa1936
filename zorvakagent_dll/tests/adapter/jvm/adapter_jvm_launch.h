// Test fixture: runs a Java program under the agent, with a test client as the "profiler" library,
// and reads back the client's log ('|'-separated fields per line) from ZV_ADAPTER_LOG.
#ifndef ZV_TEST_ADAPTER_JVM_LAUNCH_H
#define ZV_TEST_ADAPTER_JVM_LAUNCH_H

#include <string>
#include <vector>

#include "agent_jvm_run.h"

using JvmRun = FieldLogRun;

struct JavaLaunch {
    std::string clientDir;  // holds the client as libprofiler.so
    std::string options;    // the agent's option text
    std::string classPath;
    std::vector<std::string> arguments;  // main class and its arguments
    std::vector<std::string> jvmFlags;
    std::vector<std::string> environment;  // extra NAME=value entries
};

inline JvmRun runJava(const JavaLaunch& launch) {
    return JvmRun(runJavaInTempDirectory("adapter_jvm", "events.log", [&launch](const std::string& dir) {
        zv_test::JavaCommand java;
        java.environment = launch.environment;
        java.environment.push_back("ZV_ADAPTER_LOG=" + dir + "/events.log");
        java.environment.push_back("LD_LIBRARY_PATH=" + launch.clientDir);
        java.jvmFlags = launch.jvmFlags;
        java.agent = ZV_AGENT;
        java.agentOptions = launch.options;
        java.classPath = launch.classPath;
        java.arguments = launch.arguments;
        java.timeoutSeconds = 120;
        return java;
    }));
}

#endif
