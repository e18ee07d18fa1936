// Runs startup_probe (or another program) in a child process with a chosen environment and working
// directory, and collects what it left: exit status, standard output and error, its state lines and
// the client log.
// A child that does not finish within the time limit is killed and the run reported as a failure.
#ifndef ZV_TESTS_PROBE_RUNNER_H
#define ZV_TESTS_PROBE_RUNNER_H

#include <stdlib.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "zv_test/process_run.h"
#include "zv_test/temp_directory.h"
#include "zv_test/text_file.h"

namespace probe {

struct Result {
    int status = -1;       // exit status; -1 when the child did not exit normally
    std::string out, err;  // what reached its descriptors 1 and 2
    std::map<std::string, std::string> state;
    std::vector<std::string> clientLog;
    std::string dir;                                // the child's working directory
    std::shared_ptr<zv_test::TempDirectory> owner;  // removed with the last Result that refers to it

    bool started() const { return !state.empty(); }
    std::string operator[](const std::string& key) const {
        auto it = state.find(key);
        return it == state.end() ? "<missing " + key + ">" : it->second;
    }
};

struct Options {
    int vmKind = 2;
    const char* text = nullptr;      // null: AG_Initialize gets no option text
    std::vector<std::string> words;  // given to parsearg after start-up
    std::vector<std::string> env;    // NAME=value entries added to the child's environment
    std::string libraryPath;         // empty: the client directory
    std::vector<std::pair<std::string, std::string>> files;  // created in the working directory
    std::vector<std::string> command;  // when given, this program runs in place of the probe
    int timeoutMs = 20000;
};

// A probe run on the given VM kind with the given option text, other settings at their defaults.
inline Options withText(int vmKind, const char* text) {
    Options o;
    o.vmKind = vmKind;
    o.text = text;
    return o;
}

inline std::string readFile(const std::string& path) {
    return zv_test::readText(path);
}

using zv_test::lines;

inline std::string clientDir() {
    const char* path = getenv("LD_LIBRARY_PATH");
    return path != nullptr && *path != '\0' ? path : ZV_TEST_CLIENT_DIR;
}

// The child sees only the environment built here (plus o.env), not the test's own.
inline Result run(const Options& o) {
    Result r;
    r.owner = std::make_shared<zv_test::TempDirectory>("startup");
    r.dir = r.owner->path();
    if (r.dir.empty()) return r;
    for (const auto& f : o.files) r.owner->writeFile(f.first, f.second);
    const std::string statePath = r.dir + "/probe.state", logPath = r.dir + "/client.log";

    zv_test::ProcessRequest request;
    request.inheritEnvironment = false;
    request.env = {"LD_LIBRARY_PATH=" + (o.libraryPath.empty() ? clientDir() : o.libraryPath),
                   "ZV_TEST_STATE_FILE=" + statePath, "ZV_TEST_CLIENT_LOG=" + logPath};
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* v = getenv(keep)) request.env.push_back(std::string(keep) + "=" + v);
    }
    request.env.insert(request.env.end(), o.env.begin(), o.env.end());
    request.argv = o.command;
    if (request.argv.empty()) {
        request.argv = {ZV_STARTUP_PROBE, std::to_string(o.vmKind), o.text ? o.text : "@null"};
        request.argv.insert(request.argv.end(), o.words.begin(), o.words.end());
    }
    request.workingDirectory = r.dir;
    request.timeoutMs = o.timeoutMs;

    zv_test::ProcessResult ran = zv_test::runProcess(request);
    if (ran.timedOut) {  // a hung start-up fails the case instead of the whole run
        r.err = "child killed after " + std::to_string(o.timeoutMs) + " ms";
        return r;
    }
    r.status = ran.exited ? ran.status : -1;
    r.out = ran.out;
    r.err = ran.err;
    for (const std::string& line : lines(readFile(statePath))) {
        size_t eq = line.find('=');
        if (eq != std::string::npos) r.state[line.substr(0, eq)] = line.substr(eq + 1);
    }
    r.clientLog = lines(readFile(logPath));
    return r;
}

// The log lines that start with prefix, in order.
inline std::vector<std::string> logLines(const Result& r, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : r.clientLog) {
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    }
    return out;
}

inline std::string hex(unsigned value) {
    std::ostringstream s;
    s << "0x" << std::hex << value;
    return s.str();
}

}  // namespace probe

#endif
