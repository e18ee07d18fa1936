// Test fixture: runs the rewrite test program in a child JVM, optionally under the agent with the
// rewriting client as the "coverage" library, and reads back the client's log ('|'-separated fields
// per line). Each run has a time limit and a temporary directory of its own.
#ifndef ZV_TEST_REWRITE_RUN_H
#define ZV_TEST_REWRITE_RUN_H

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace rewrite_test {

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

struct ProgramRun {
    int status = -1;
    std::string out, err;
    std::vector<Fields> log;

    // Rows that start with the given fields.
    std::vector<Fields> rows(const Fields& prefix) const {
        std::vector<Fields> found;
        for (const Fields& row : log) {
            if (row.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), row.begin()))
                found.push_back(row);
        }
        return found;
    }
    // The one row that starts with the given fields; empty when there is none or more than one.
    Fields only(const Fields& prefix) const {
        std::vector<Fields> found = rows(prefix);
        return found.size() == 1 ? found.front() : Fields{};
    }
};

struct Launch {
    std::string agentOptions;  // empty: no agent
    std::string prefix;        // classes to rewrite
    std::string jvmFlags;
};

inline ProgramRun runProgram(const Launch& launch) {
    char directory[] = "/tmp/zv_rewrite_jvm_XXXXXX";
    ProgramRun run;
    if (mkdtemp(directory) == nullptr) return run;
    const std::string dir = directory;
    std::string command = "ZV_REWRITE_LOG=" + dir + "/counts.log ZV_REWRITE_PREFIX='" + launch.prefix +
                          "' LD_LIBRARY_PATH=" ZV_REWRITE_CLIENT_DIR " timeout 60 " ZV_TEST_JAVA " " +
                          launch.jvmFlags + " ";
    if (!launch.agentOptions.empty()) command += "'-agentpath:" ZV_AGENT "=" + launch.agentOptions + "' ";
    command += "-cp " ZV_REWRITE_CLASSES " rw.RewriteProgram " ZV_REWRITE_ISLAND_CLASSES " >" + dir +
               "/out.txt 2>" + dir + "/err.txt";
    int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readText(dir + "/out.txt");
    run.err = readText(dir + "/err.txt");
    std::istringstream lines(readText(dir + "/counts.log"));
    for (std::string line; std::getline(lines, line);) run.log.push_back(split(line));
    std::system(("rm -rf " + dir).c_str());
    return run;
}

// The line of a source file of the program that holds the marker; -1 when none does.
inline int sourceLine(const std::string& file, const std::string& marker) {
    std::istringstream in(readText(ZV_REWRITE_SOURCES "/" + file));
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        if (text.find(marker) != std::string::npos) return line;
    }
    return -1;
}

}  // namespace rewrite_test

#endif
