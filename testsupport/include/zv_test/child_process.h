// Runs a test body in a child process of its own, for code that may end the process or that may run
// only once per process (agent start-up, exit statuses, signals), capturing its standard output and
// error. The child ends within its time limit or is killed and reported so.
#ifndef ZV_TEST_CHILD_PROCESS_H
#define ZV_TEST_CHILD_PROCESS_H

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <functional>

#include "zv_test/process_run.h"

namespace zv_test {

using ChildResult = ProcessResult;

// body returns the child's exit status (or ends the process itself).
inline ChildResult runInChild(const std::function<int()>& body, unsigned timeoutSeconds = 20) {
    ChildResult result;
    int out = detail::scratchFile(), err = detail::scratchFile();
    if (out < 0 || err < 0) {
        if (out >= 0) close(out);
        if (err >= 0) close(err);
        return result;
    }
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        dup2(out, 1);
        dup2(err, 2);
        int status = body();
        fflush(stdout);
        fflush(stderr);
        _exit(status);
    }
    if (pid > 0) {
        result.started = true;
        detail::waitWithLimit(pid, static_cast<int>(timeoutSeconds * 1000), result);
        result.out = detail::readAll(out);
        result.err = detail::readAll(err);
    }
    close(out);
    close(err);
    return result;
}

// The child ran to its end with status 0.
inline void expectClean(const ChildResult& r) {
    EXPECT_TRUE(r.exited && r.status == 0) << r.describe();
}

}  // namespace zv_test

// A failed check inside a child: the message goes to its standard error and it ends with 99.
#define CHILD_CHECK(cond)                                                            \
    do {                                                                             \
        if (!(cond)) {                                                               \
            fprintf(stderr, "child check failed at line %d: %s\n", __LINE__, #cond); \
            fflush(stderr);                                                          \
            _exit(99);                                                               \
        }                                                                            \
    } while (0)

#endif
