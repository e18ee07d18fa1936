// Runs a program in a child process with a time limit and collects its exit status, standard output
// and standard error. No shell is involved: arguments reach the program as given. The child gets its
// own process group, so a program that starts others (a JVM, a shell) is killed whole on time-out.
// Each call is self-contained; calls may run from several threads at once.
#ifndef ZV_TEST_PROCESS_RUN_H
#define ZV_TEST_PROCESS_RUN_H

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "zv_test/text_file.h"

extern char** environ;

namespace zv_test {

struct ProcessRequest {
    std::vector<std::string> argv;  // argv[0] is looked up on PATH when it holds no '/'
    std::vector<std::string> env;   // NAME=value entries; they replace inherited ones of the same name
    bool inheritEnvironment = true;
    std::string workingDirectory;  // empty: the caller's
    std::string input;             // the child's standard input
    int timeoutMs = 60000;
};

struct ProcessResult {
    bool started = false;   // fork and exec succeeded
    bool exited = false;    // ended by exit, not by a signal
    int status = -1;        // exit status when exited
    int signal = 0;         // the signal that ended it, otherwise 0
    bool timedOut = false;  // killed for passing the time limit
    std::string out, err;

    // For assertion messages: how it ended, then its standard error.
    std::string describe() const {
        std::string how = !started   ? "did not start"
                          : timedOut ? "killed after its time limit"
                          : exited   ? "exited with status " + std::to_string(status)
                                     : "ended by signal " + std::to_string(signal);
        return how + "; stderr:\n" + err;
    }
};

namespace detail {

// An unlinked temporary file, open for reading and writing.
inline int scratchFile() {
    char path[] = "/tmp/zv-run-XXXXXX";
    int fd = mkstemp(path);
    if (fd >= 0) unlink(path);
    return fd;
}

inline std::string readAll(int fd) {
    std::string text;
    if (lseek(fd, 0, SEEK_SET) != 0) return text;
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    return text;
}

inline bool writeAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return lseek(fd, 0, SEEK_SET) == 0;
}

inline std::vector<std::string> mergedEnvironment(const ProcessRequest& request) {
    std::vector<std::string> merged;
    auto overridden = [&](const char* entry) {
        const char* equals = strchr(entry, '=');
        size_t length = equals ? static_cast<size_t>(equals - entry) : strlen(entry);
        for (const std::string& e : request.env) {
            if (e.size() > length && e.compare(0, length, entry, length) == 0 && e[length] == '=')
                return true;
        }
        return false;
    };
    if (request.inheritEnvironment) {
        for (char** e = environ; *e != nullptr; ++e) {
            if (!overridden(*e)) merged.push_back(*e);
        }
    }
    merged.insert(merged.end(), request.env.begin(), request.env.end());
    return merged;
}

// Waits for the child, killing its whole group once the limit has passed.
inline void waitWithLimit(pid_t pid, int timeoutMs, ProcessResult& result) {
    int raw = 0;
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        pid_t done = waitpid(pid, &raw, WNOHANG);
        if (done == pid) break;
        if (done < 0) return;
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long elapsedMs = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsedMs > timeoutMs) {
            result.timedOut = true;
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            waitpid(pid, &raw, 0);
            break;
        }
        struct timespec pause = {0, 2 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    result.exited = !result.timedOut && WIFEXITED(raw);
    result.status = result.exited ? WEXITSTATUS(raw) : -1;
    result.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
}

// Starts the request's program in a process group of its own, with in, out and err as its standard
// input, output and error; its pid, or -1. Everything the child needs is built before fork: after it,
// only async-signal-safe calls. A child that cannot set itself up ends with 126, one that cannot
// execute the program with 127, as from a shell.
inline pid_t startChild(const ProcessRequest& request, int in, int out, int err) {
    std::vector<std::string> env = mergedEnvironment(request);
    std::vector<char*> argv, envp;
    for (const std::string& a : request.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const char* dir = request.workingDirectory.empty() ? nullptr : request.workingDirectory.c_str();

    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        if (dir != nullptr && chdir(dir) != 0) _exit(126);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

}  // namespace detail

// A program that cannot be executed ends with status 127, as from a shell.
inline ProcessResult runProcess(const ProcessRequest& request) {
    ProcessResult result;
    if (request.argv.empty()) return result;
    int in = detail::scratchFile(), out = detail::scratchFile(), err = detail::scratchFile();
    if (in < 0 || out < 0 || err < 0 || !detail::writeAll(in, request.input)) {
        for (int fd : {in, out, err}) {
            if (fd >= 0) close(fd);
        }
        return result;
    }
    pid_t pid = detail::startChild(request, in, out, err);
    if (pid > 0) {
        result.started = true;
        detail::waitWithLimit(pid, request.timeoutMs, result);
        result.out = detail::readAll(out);
        result.err = detail::readAll(err);
    }
    close(in);
    close(out);
    close(err);
    return result;
}

// Shorthand for a program with arguments and the defaults otherwise.
inline ProcessResult runProcess(const std::vector<std::string>& argv, int timeoutMs = 60000) {
    ProcessRequest request;
    request.argv = argv;
    request.timeoutMs = timeoutMs;
    return runProcess(request);
}

}  // namespace zv_test

#endif
