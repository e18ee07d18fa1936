// A program in a child process that a test talks to while it runs: its standard input is a pipe the
// test writes lines into, its standard output a pipe the test reads lines from as they come, each wait
// under a time limit; its standard error goes to a file read at the end. Started and ended like
// runProcess (own process group, no shell, killed whole when it outlives its limit or its object).
// Writing to a child that has gone must not end the test, so starting one ignores SIGPIPE in the
// test's process. One thread uses an object.
#ifndef ZV_TEST_INTERACTIVE_PROCESS_H
#define ZV_TEST_INTERACTIVE_PROCESS_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "zv_test/process_run.h"

namespace zv_test {

class InteractiveProcess {
  public:
    explicit InteractiveProcess(const ProcessRequest& request) { start(request); }
    ~InteractiveProcess() {
        if (pid_ > 0) {
            kill(-pid_, SIGKILL);
            wait(10000);
        }
        closeAll();
    }
    InteractiveProcess(const InteractiveProcess&) = delete;
    InteractiveProcess& operator=(const InteractiveProcess&) = delete;

    bool started() const { return pid_ > 0 || result_.started; }

    // The line and its newline; false when the child no longer reads.
    bool writeLine(const std::string& line) {
        if (in_ < 0) return false;
        std::string text = line + "\n";
        for (size_t done = 0; done < text.size();) {
            ssize_t n = write(in_, text.data() + done, text.size() - done);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    void closeInput() {
        if (in_ >= 0) close(in_);
        in_ = -1;
    }

    // Reads output until a line not seen before holds text; the line (without its newline) goes to
    // *line. Lines passed on the way stay in output(). false when the time runs out or the output ends.
    bool waitForLine(const std::string& text, int timeoutMs, std::string* line = nullptr) {
        struct timespec start;
        clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;) {
            for (size_t end; (end = output_.find('\n', next_)) != std::string::npos;) {
                std::string candidate = output_.substr(next_, end - next_);
                next_ = end + 1;
                if (candidate.find(text) == std::string::npos) continue;
                if (line != nullptr) *line = candidate;
                return true;
            }
            int left = timeoutMs - elapsedMs(start);
            if (left <= 0 || !readSome(left)) return false;
        }
    }

    // Everything the child wrote on standard output so far.
    const std::string& output() const { return output_; }

    // Closes the input, waits for the end within the limit and gives the whole run: out holds all of
    // standard output, err standard error.
    ProcessResult wait(int timeoutMs) {
        closeInput();
        if (pid_ > 0) {
            detail::waitWithLimit(pid_, timeoutMs, result_);
            pid_ = -1;
            while (readSome(0)) {
            }
            result_.err = detail::readAll(err_);
        }
        result_.out = output_;
        return result_;
    }

  private:
    static int elapsedMs(const struct timespec& start) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<int>((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
    }

    // One wait for output and what it brought; false on time-out or end of output.
    bool readSome(int timeoutMs) {
        if (out_ < 0) return false;
        struct pollfd p = {out_, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) != 1) return false;
        char buffer[4096];
        ssize_t n = read(out_, buffer, sizeof buffer);
        if (n <= 0) {
            close(out_);
            out_ = -1;
            return false;
        }
        output_.append(buffer, static_cast<size_t>(n));
        return true;
    }

    void start(const ProcessRequest& request) {
        if (request.argv.empty()) return;
        signal(SIGPIPE, SIG_IGN);
        int input[2], output[2];
        err_ = detail::scratchFile();
        if (err_ < 0 || pipe2(input, O_CLOEXEC) != 0) return;
        if (pipe2(output, O_CLOEXEC) != 0) {
            close(input[0]);
            close(input[1]);
            return;
        }
        in_ = input[1];
        out_ = output[0];
        pid_t pid = detail::startChild(request, input[0], output[1], err_);
        close(input[0]);
        close(output[1]);
        if (pid < 0) return closeAll();
        pid_ = pid;
        result_.started = true;
    }

    void closeAll() {
        for (int* fd : {&in_, &out_, &err_}) {
            if (*fd >= 0) close(*fd);
            *fd = -1;
        }
    }

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string output_;
    size_t next_ = 0;  // where the next unread line of output_ begins
    ProcessResult result_;
};

}  // namespace zv_test

#endif
