// Shared by the agent's real-JVM tests: runs one java launch in a temporary directory of its own with a
// time limit, collects its exit status, standard output and error and the log it wrote there, then
// removes the directory. Also the readers of '|'-separated logs and of marker lines in Java sources.
// Each call is self-contained; nothing is shared between runs.
#ifndef ZV_TEST_AGENT_JVM_RUN_H
#define ZV_TEST_AGENT_JVM_RUN_H

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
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

inline Fields splitFields(const std::string& line) {
    Fields fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '|')) fields.push_back(field);
    return fields;
}

// The line of a source file that holds the marker; -1 when none does.
inline int markerLine(const std::string& path, const std::string& marker) {
    std::istringstream in(readText(path));
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        if (text.find(marker) != std::string::npos) return line;
    }
    return -1;
}

// One java command line; the launcher adds the time limit and the redirections.
struct JavaCommand {
    std::string environment;  // NAME=value words
    std::string jvmFlags;
    std::string agent;  // the agent library; empty: no agent
    std::string agentOptions;
    std::string classPath;
    std::string arguments;  // main class and its arguments
    int timeoutSeconds = 60;
};

struct JavaOutput {
    int status = -1;  // -1 when the run could not start or did not exit normally
    std::string out, err, log;
};

// `command` is given the run's directory, where the log named `logName` is to be written.
inline JavaOutput runJavaInTempDirectory(const std::string& tag, const std::string& logName,
                                         const std::function<JavaCommand(const std::string&)>& command) {
    std::string pattern = "/tmp/zv_" + tag + "_XXXXXX";
    std::vector<char> directory(pattern.begin(), pattern.end());
    directory.push_back('\0');
    JavaOutput run;
    if (mkdtemp(directory.data()) == nullptr) return run;
    const std::string dir = directory.data();
    JavaCommand java = command(dir);
    std::string line = java.environment + " timeout " + std::to_string(java.timeoutSeconds) +
                       " " ZV_TEST_JAVA " " + java.jvmFlags + " ";
    if (!java.agent.empty()) line += "'-agentpath:" + java.agent + "=" + java.agentOptions + "' ";
    line += "-cp " + java.classPath + " " + java.arguments + " >" + dir + "/out.txt 2>" + dir + "/err.txt";
    int raw = std::system(line.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readText(dir + "/out.txt");
    run.err = readText(dir + "/err.txt");
    run.log = readText(dir + "/" + logName);
    std::system(("rm -rf " + dir).c_str());
    return run;
}

// A run whose log has '|'-separated fields per line.
struct FieldLogRun {
    int status = -1;
    std::string out, err;
    std::vector<Fields> log;

    FieldLogRun() = default;
    explicit FieldLogRun(const JavaOutput& output) : status(output.status), out(output.out), err(output.err) {
        std::istringstream lines(output.log);
        for (std::string line; std::getline(lines, line);) log.push_back(splitFields(line));
    }

    static bool startsWith(const Fields& row, const Fields& prefix) {
        return row.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), row.begin());
    }
    // Indexes of the rows that start with the given fields.
    std::vector<size_t> where(const Fields& prefix) const {
        std::vector<size_t> at;
        for (size_t i = 0; i < log.size(); ++i) {
            if (startsWith(log[i], prefix)) at.push_back(i);
        }
        return at;
    }
    size_t count(const Fields& prefix) const { return where(prefix).size(); }
    long first(const Fields& prefix) const {
        auto at = where(prefix);
        return at.empty() ? -1 : static_cast<long>(at.front());
    }
    // Rows that start with the given fields.
    std::vector<Fields> rows(const Fields& prefix) const {
        std::vector<Fields> found;
        for (size_t i : where(prefix)) found.push_back(log[i]);
        return found;
    }
    // The one row that starts with the given fields; empty when there is none or more than one.
    Fields only(const Fields& prefix) const {
        std::vector<Fields> found = rows(prefix);
        return found.size() == 1 ? found.front() : Fields{};
    }
};

#endif
