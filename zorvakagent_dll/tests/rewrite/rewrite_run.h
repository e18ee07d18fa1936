// Test fixture: runs the rewrite test program in a child JVM, optionally under the agent with the
// rewriting client as the "coverage" library, and reads back the client's log ('|'-separated fields
// per line) from ZV_REWRITE_LOG.
#ifndef ZV_TEST_REWRITE_RUN_H
#define ZV_TEST_REWRITE_RUN_H

#include <string>
#include <vector>

#include "agent_jvm_run.h"

namespace rewrite_test {

using Fields = ::Fields;
using ProgramRun = FieldLogRun;

struct Launch {
    std::string agentOptions;  // empty: no agent
    std::string prefix;        // classes to rewrite
    std::vector<std::string> jvmFlags;
};

inline ProgramRun runProgram(const Launch& launch) {
    return ProgramRun(runJavaInTempDirectory("rewrite_jvm", "counts.log", [&launch](const std::string& dir) {
        zv_test::JavaCommand java;
        java.environment = {"ZV_REWRITE_LOG=" + dir + "/counts.log", "ZV_REWRITE_PREFIX=" + launch.prefix,
                            "LD_LIBRARY_PATH=" ZV_REWRITE_CLIENT_DIR};
        java.jvmFlags = launch.jvmFlags;
        if (!launch.agentOptions.empty()) java.agent = ZV_AGENT;
        java.agentOptions = launch.agentOptions;
        java.classPath = ZV_REWRITE_CLASSES;
        java.arguments = {"rw.RewriteProgram", ZV_REWRITE_ISLAND_CLASSES};
        return java;
    }));
}

// The line of a source file of the program that holds the marker; -1 when none does.
inline int sourceLine(const std::string& file, const std::string& marker) {
    return markerLine(ZV_REWRITE_SOURCES "/" + file, marker);
}

}  // namespace rewrite_test

#endif
