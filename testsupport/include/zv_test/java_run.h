// Runs one JVM: the java of the build's JDK (or another), optionally with an agent library and its
// option text, with flags, class path, main class and arguments, under a time limit. Nothing goes
// through a shell, so option texts and paths need no quoting.
#ifndef ZV_TEST_JAVA_RUN_H
#define ZV_TEST_JAVA_RUN_H

#include <string>
#include <vector>

#include "zv_test/process_run.h"

namespace zv_test {

struct JavaCommand {
    std::string java = ZV_TEST_JAVA;       // the launcher
    std::vector<std::string> environment;  // NAME=value, added to the inherited environment
    std::vector<std::string> jvmFlags;     // before the agent and the class path
    std::string agent;                     // the agent library's path; empty: no agent
    std::string agentOptions;              // its option text (after '=')
    std::string classPath;                 // empty: no -cp
    std::vector<std::string> arguments;    // main class (or -jar file) and its arguments
    std::string workingDirectory;
    std::string input;
    int timeoutSeconds = 60;

    std::vector<std::string> argv() const {
        std::vector<std::string> line = {java};
        line.insert(line.end(), jvmFlags.begin(), jvmFlags.end());
        if (!agent.empty())
            line.push_back("-agentpath:" + agent + (agentOptions.empty() ? "" : "=" + agentOptions));
        if (!classPath.empty()) {
            line.push_back("-cp");
            line.push_back(classPath);
        }
        line.insert(line.end(), arguments.begin(), arguments.end());
        return line;
    }
};

inline ProcessResult runJava(const JavaCommand& command) {
    ProcessRequest request;
    request.argv = command.argv();
    request.env = command.environment;
    request.workingDirectory = command.workingDirectory;
    request.input = command.input;
    request.timeoutMs = command.timeoutSeconds * 1000;
    return runProcess(request);
}

}  // namespace zv_test

#endif
