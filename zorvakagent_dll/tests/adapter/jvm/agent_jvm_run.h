// Test fixture: runs a Java program under the agent, with a test client as the "profiler" library,
// and reads back the client's log ('|'-separated fields per line). Each run has a time limit and a
// temporary directory of its own.
#ifndef ZV_TEST_AGENT_JVM_RUN_H
#define ZV_TEST_AGENT_JVM_RUN_H

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using Fields = std::vector<std::string>;

inline std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline Fields split(const std::string& line) {
    Fields fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '|')) fields.push_back(field);
    return fields;
}

struct JvmRun {
    int status = -1;
    std::string out, err;
    std::vector<Fields> log;

    std::vector<size_t> where(const Fields& prefix) const {
        std::vector<size_t> at;
        for (size_t i = 0; i < log.size(); ++i) {
            if (log[i].size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), log[i].begin()))
                at.push_back(i);
        }
        return at;
    }
    size_t count(const Fields& prefix) const { return where(prefix).size(); }
    long first(const Fields& prefix) const {
        auto at = where(prefix);
        return at.empty() ? -1 : static_cast<long>(at.front());
    }
};

struct JavaLaunch {
    std::string clientDir;   // holds the client as libprofiler.so
    std::string options;     // the agent's option text
    std::string classPath;
    std::string arguments;   // main class and its arguments
    std::string jvmFlags;
    std::string environment; // extra NAME=value words
};

inline JvmRun runJava(const JavaLaunch& launch) {
    char directory[] = "/tmp/zv_adapter_jvm_XXXXXX";
    JvmRun run;
    if (mkdtemp(directory) == nullptr) return run;
    std::string dir = directory;
    std::string command = launch.environment + " ZV_ADAPTER_LOG=" + dir + "/events.log LD_LIBRARY_PATH=" +
                          launch.clientDir + " timeout 120 " ZV_TEST_JAVA " " + launch.jvmFlags +
                          " '-agentpath:" ZV_AGENT "=" + launch.options + "' -cp " + launch.classPath + " " +
                          launch.arguments + " >" + dir + "/out.txt 2>" + dir + "/err.txt";
    int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readText(dir + "/out.txt");
    run.err = readText(dir + "/err.txt");
    std::istringstream lines(readText(dir + "/events.log"));
    for (std::string line; std::getline(lines, line);) run.log.push_back(split(line));
    std::system(("rm -rf " + dir).c_str());
    return run;
}

// The line of a Java source file that holds the marker; -1 when none does.
inline int sourceLine(const std::string& path, const std::string& marker) {
    std::istringstream in(readText(path));
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        if (text.find(marker) != std::string::npos) return line;
    }
    return -1;
}

#endif
