// A test body in a child process that runs while the parent goes on (zv_test::runInChild waits for
// its child at once): start() forks, wait() collects status and output with a time limit. The fork
// happens before the parent starts any thread of its own, so the child's copy of the process knows no
// thread that is missing from it (the sanitizers' thread lists are copied with the memory). Built on
// the shared support's process helpers.
#ifndef ZV_CONTROLLER_CHILD_RUN_H
#define ZV_CONTROLLER_CHILD_RUN_H

#include <stdio.h>
#include <unistd.h>

#include <functional>

#include "zv_test/child_process.h"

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
        out_ = zv_test::detail::scratchFile();
        err_ = zv_test::detail::scratchFile();
        if (out_ < 0 || err_ < 0) return false;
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
        return pid_ > 0;
    }

    zv_test::ChildResult wait(unsigned timeoutSeconds) {
        zv_test::ChildResult result;
        if (pid_ > 0) {
            result.started = true;
            zv_test::detail::waitWithLimit(pid_, static_cast<int>(timeoutSeconds * 1000), result);
            result.out = zv_test::detail::readAll(out_);
            result.err = zv_test::detail::readAll(err_);
        }
        pid_ = -1;
        for (int* fd : {&out_, &err_}) {
            if (*fd >= 0) close(*fd);
            *fd = -1;
        }
        return result;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
};

#endif
