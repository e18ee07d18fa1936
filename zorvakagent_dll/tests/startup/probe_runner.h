// Runs startup_probe (or another program) in a child process with a chosen environment and working
// directory, and collects what it left: exit status, standard output and error, its state lines and
// the client log.
// A child that does not finish within the time limit is killed and the run reported as a failure.
#ifndef ZV_TESTS_PROBE_RUNNER_H
#define ZV_TESTS_PROBE_RUNNER_H

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace probe {

// Removed with the last Result that refers to it.
struct TempDir {
    std::string path;
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

struct Result {
    int status = -1;       // exit status; -1 when the child did not exit normally
    std::string out, err;  // what reached its descriptors 1 and 2
    std::map<std::string, std::string> state;
    std::vector<std::string> clientLog;
    std::string dir;  // the child's working directory
    std::shared_ptr<TempDir> owner;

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
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) out.push_back(line);
    return out;
}

inline std::string clientDir() {
    const char* path = getenv("LD_LIBRARY_PATH");
    return path != nullptr && *path != '\0' ? path : ZV_TEST_CLIENT_DIR;
}

inline Result run(const Options& o) {
    Result r;
    char dirTemplate[] = "/tmp/zv_startup_XXXXXX";
    if (mkdtemp(dirTemplate) == nullptr) return r;
    r.dir = dirTemplate;
    r.owner = std::make_shared<TempDir>();
    r.owner->path = r.dir;
    for (const auto& f : o.files) std::ofstream(r.dir + "/" + f.first) << f.second;
    const std::string outPath = r.dir + "/probe.out", errPath = r.dir + "/probe.err";
    const std::string statePath = r.dir + "/probe.state", logPath = r.dir + "/client.log";

    std::vector<std::string> env = {
        "LD_LIBRARY_PATH=" + (o.libraryPath.empty() ? clientDir() : o.libraryPath),
        "ZV_TEST_STATE_FILE=" + statePath, "ZV_TEST_CLIENT_LOG=" + logPath};
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* v = getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    }
    env.insert(env.end(), o.env.begin(), o.env.end());
    std::vector<std::string> args = o.command;
    if (args.empty()) {
        args = {ZV_STARTUP_PROBE, std::to_string(o.vmKind), o.text ? o.text : "@null"};
        args.insert(args.end(), o.words.begin(), o.words.end());
    }

    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(r.dir.c_str()) != 0)
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (pid < 0) return r;
    int wstatus = 0;
    for (int waited_ms = 0;; waited_ms += 5) {
        pid_t done = waitpid(pid, &wstatus, WNOHANG);
        if (done == pid) break;
        if (waited_ms > o.timeoutMs) {  // a hung start-up fails the case instead of the whole run
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            r.err = "child killed after " + std::to_string(o.timeoutMs) + " ms";
            return r;
        }
        struct timespec pause = {0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.out = readFile(outPath);
    r.err = readFile(errPath);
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
