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

// A child that runs while the parent goes on: start() forks, wait() collects its status and output
// with a time limit. Fork before the parent starts threads of its own where the child must not meet a
// copy of the process that lacks them (the sanitizers copy their thread lists with the memory).
class ChildRun {
  public:
    ChildRun() = default;
    ChildRun(const ChildRun&) = delete;
    ChildRun& operator=(const ChildRun&) = delete;
    ~ChildRun() {
        if (pid_ > 0) wait(1);
    }

    // body returns the child's exit status (or ends the process itself).
    bool start(const std::function<int()>& body) {
        out_ = detail::scratchFile();
        err_ = detail::scratchFile();
        if (out_ < 0 || err_ < 0) {
            closeFiles();
            return false;
        }
        fflush(stdout);
        fflush(stderr);
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            dup2(out_, 1);
            dup2(err_, 2);
            int status = body();
            fflush(stdout);
            fflush(stderr);
            _exit(status);
        }
        if (pid_ < 0) closeFiles();
        return pid_ > 0;
    }

    ChildResult wait(unsigned timeoutSeconds) {
        ChildResult result;
        if (pid_ > 0) {
            result.started = true;
            detail::waitWithLimit(pid_, static_cast<int>(timeoutSeconds * 1000), result);
            result.out = detail::readAll(out_);
            result.err = detail::readAll(err_);
        }
        pid_ = -1;
        closeFiles();
        return result;
    }

  private:
    void closeFiles() {
        for (int* fd : {&out_, &err_}) {
            if (*fd >= 0) close(*fd);
            *fd = -1;
        }
    }

    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
};

// body returns the child's exit status (or ends the process itself).
inline ChildResult runInChild(const std::function<int()>& body, unsigned timeoutSeconds = 20) {
    ChildRun child;
    if (!child.start(body)) return ChildResult();
    return child.wait(timeoutSeconds);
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
