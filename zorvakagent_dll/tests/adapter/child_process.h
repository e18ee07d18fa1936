// Runs a test body in a child process of its own (the agent starts once per process), capturing its
// standard output and error. The child ends within a fixed time or is reported as killed.
#ifndef ZV_TEST_CHILD_PROCESS_H
#define ZV_TEST_CHILD_PROCESS_H

#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

struct ChildResult {
    bool exited = false;
    int status = -1;  // exit status when exited
    std::string out;
    std::string err;
};

// A failed check inside the child: the message goes to its standard error and it ends with 99.
#define CHILD_CHECK(cond)                                                            \
    do {                                                                             \
        if (!(cond)) {                                                               \
            fprintf(stderr, "child check failed at line %d: %s\n", __LINE__, #cond); \
            fflush(stderr);                                                          \
            _exit(99);                                                               \
        }                                                                            \
    } while (0)

inline std::string readWhole(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// body returns the child's exit status (or calls exit itself).
inline ChildResult runInChild(const std::function<int()>& body, unsigned timeoutSeconds = 20) {
    char outPath[] = "/tmp/zv_child_outXXXXXX";
    char errPath[] = "/tmp/zv_child_errXXXXXX";
    int outFd = mkstemp(outPath);
    int errFd = mkstemp(errPath);
    ChildResult result;
    if (outFd < 0 || errFd < 0) return result;
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        alarm(timeoutSeconds);  // a hang ends as a signal, which the parent reports
        dup2(outFd, 1);
        dup2(errFd, 2);
        int status = body();
        fflush(stdout);
        fflush(stderr);
        _exit(status);
    }
    int raw = 0;
    if (pid > 0) waitpid(pid, &raw, 0);
    close(outFd);
    close(errFd);
    result.exited = pid > 0 && WIFEXITED(raw);
    result.status = result.exited ? WEXITSTATUS(raw) : -1;
    result.out = readWhole(outPath);
    result.err = readWhole(errPath);
    unlink(outPath);
    unlink(errPath);
    return result;
}

// The child ran to its end and every check in it held.
inline void expectClean(const ChildResult& r) {
    EXPECT_TRUE(r.exited) << "the child was killed; stderr:\n" << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
}

#endif
