/*
 * Runs short shell commands through runProcess and compares the whole result: how the program
 * ended, its two streams, its input, environment and directory, and the kill at the time limit.
 * The programs are real ones found on the system, and the last test also watches the file system
 * for what a surviving process would leave behind.
 */
#include "zv_test/process_run.h"

#include <gtest/gtest.h>

#include "zv_test/temp_directory.h"

using zv_test::ProcessRequest;
using zv_test::ProcessResult;
using zv_test::runProcess;

struct StatusCase {
    std::vector<std::string> argv;
    bool exited;
    int status;
    int signal;
};

TEST(ProcessRun, ReportsHowTheProgramEnded) {
    const StatusCase cases[] = {
        {{"true"}, true, 0, 0},
        {{"sh", "-c", "exit 3"}, true, 3, 0},
        {{"/nonexistent/program"}, true, 127, 0},
        {{"no-such-program-on-path"}, true, 127, 0},
        {{"sh", "-c", "kill -TERM $$"}, false, -1, SIGTERM},
    };
    for (const StatusCase& c : cases) {
        ProcessResult r = runProcess(c.argv, 10000);
        // Holds for the missing programs too: the fork succeeds and the child then ends with 127
        // when exec fails.
        EXPECT_TRUE(r.started) << c.argv[0];
        EXPECT_EQ(r.exited, c.exited) << c.argv[0] << ": " << r.describe();
        EXPECT_EQ(r.status, c.status) << c.argv[0];
        EXPECT_EQ(r.signal, c.signal) << c.argv[0];
        EXPECT_FALSE(r.timedOut);
    }
}

TEST(ProcessRun, PassesArgumentsVerbatimAndSeparatesTheStreams) {
    // sh -c takes the word after the script as $0, so the second "sh" fills that place and "$@"
    // begins at "a b". printf repeats its format for each argument, which puts a bar after each of
    // the three.
    ProcessResult r =
        runProcess({"sh", "-c", "printf '%s|' \"$@\"; echo oops >&2", "sh", "a b", "'q'", "$HOME"});
    EXPECT_EQ(r.out, "a b|'q'|$HOME|") << "no shell may reinterpret the arguments";
    EXPECT_EQ(r.err, "oops\n");
}

TEST(ProcessRun, FeedsInputSetsEnvironmentAndDirectory) {
    zv_test::TempDirectory dir("process-run");
    ProcessRequest request;
    request.argv = {"sh", "-c", "cat; echo \"$ZV_PROBE_VALUE\"; pwd"};
    request.input = "line one\n";
    request.env = {"ZV_PROBE_VALUE=set by the test"};
    request.workingDirectory = dir.path();
    ProcessResult r = runProcess(request);
    EXPECT_EQ(r.out, "line one\nset by the test\n" + dir.path() + "\n") << r.describe();
}

TEST(ProcessRun, ReplacesAnInheritedVariableAndCanStartEmpty) {
    // Must stay in scope for all three runs, as each builds the child's environment from the
    // current one.
    zv_test::ScopedEnv inherited("ZV_PROBE_VALUE", "inherited");
    ProcessRequest request;
    request.argv = {"/bin/sh", "-c", "echo \"${ZV_PROBE_VALUE:-unset}\""};
    request.env = {"ZV_PROBE_VALUE=replaced"};
    EXPECT_EQ(runProcess(request).out, "replaced\n");
    request.env.clear();
    EXPECT_EQ(runProcess(request).out, "inherited\n");
    // With env cleared as well, the child gets an empty environment and the shell falls back to
    // "unset".
    request.inheritEnvironment = false;
    EXPECT_EQ(runProcess(request).out, "unset\n");
}

TEST(ProcessRun, KillsTheWholeGroupAfterTheLimit) {
    zv_test::TempDirectory dir("process-run");
    // The grandchild would write its mark after the limit unless it is killed with its parent.
    std::string mark = dir / "late";
    ProcessResult r = runProcess({"sh", "-c", "(sleep 1; touch " + mark + ") & sleep 5"}, 200);
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.exited);
    // 200 ms of limit and 1300 ms here make 1.5 seconds, past the grandchild's one second of
    // sleep.
    usleep(1300 * 1000);
    EXPECT_NE(access(mark.c_str(), F_OK), 0) << "a process of the group outlived the time-out";
}
