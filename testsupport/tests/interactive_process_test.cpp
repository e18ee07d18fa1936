/*
 * Holds conversations with small shell scripts through InteractiveProcess and checks their order,
 * the time limits and writing to a child that has gone. waitForLine searches from a position that
 * only moves forward, so the waits must follow the order of the script's output. wait() comes
 * last: it closes the input, collects the status and returns the whole output.
 */
#include "zv_test/interactive_process.h"

#include <gtest/gtest.h>

#include <chrono>

using zv_test::InteractiveProcess;
using zv_test::ProcessRequest;

namespace {

ProcessRequest shell(const std::string& script, int timeoutMs = 10000) {
    ProcessRequest request;
    request.argv = {"sh", "-c", script};
    request.timeoutMs = timeoutMs;
    return request;
}

long msSince(std::chrono::steady_clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count());
}

}  // namespace

TEST(InteractiveProcess, AnswersLineByLineWhileItRuns) {
    // Each answer depends on the line before it, so the test must see it before writing the next.
    InteractiveProcess p(shell("echo ready; while read x; do echo \"got $x\"; done; echo bye >&2; exit 4"));
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.waitForLine("ready", 5000));
    std::string line;
    for (const char* word : {"one", "two"}) {
        ASSERT_TRUE(p.writeLine(word));
        ASSERT_TRUE(p.waitForLine("got", 5000, &line));
        EXPECT_EQ(line, std::string("got ") + word) << "lines come back in order, one per wait";
    }
    // Closing the input makes the script's read meet end of file, so its loop ends and it goes on
    // to write bye and exit with 4.
    zv_test::ProcessResult r = p.wait(5000);
    EXPECT_TRUE(r.exited && r.status == 4) << r.describe();
    EXPECT_EQ(r.out, "ready\ngot one\ngot two\n");
    EXPECT_EQ(r.err, "bye\n");
}

TEST(InteractiveProcess, WaitsEndAtTheirLimits) {
    InteractiveProcess p(shell("echo partial; sleep 30"));
    ASSERT_TRUE(p.waitForLine("partial", 5000));
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(p.waitForLine("never", 300)) << "a silent child gives no line";
    EXPECT_LT(msSince(start), 3000);
    // The text is still in output(), but the search starts behind the line already returned.
    EXPECT_FALSE(p.waitForLine("partial", 100)) << "a line is found once";
    // sleep does not read its input, so closing it ends nothing and the 300 ms limit must.
    zv_test::ProcessResult r = p.wait(300);
    EXPECT_TRUE(r.timedOut) << "a child past the end's limit is killed: " << r.describe();
    EXPECT_LT(msSince(start), 5000);
}

TEST(InteractiveProcess, AnEndedChildNeitherBlocksNorKillsTheWriter) {
    InteractiveProcess p(shell("exit 0"));
    // The end of the output ends this wait early, without using up the 5 seconds.
    EXPECT_FALSE(p.waitForLine("anything", 5000)) << "its output ended";
    // The kernel may let go of the child's input a moment after its output: write until it refuses.
    bool refused = false;
    // At most 200 pauses of 5 ms, so about one second in all.
    for (int i = 0; i < 200 && !refused; ++i) {
        refused = !p.writeLine("after the end");
        if (!refused) usleep(5000);
    }
    EXPECT_TRUE(refused) << "nobody reads it, and SIGPIPE must not end the test";
    zv_test::ProcessResult r = p.wait(5000);
    EXPECT_TRUE(r.exited && r.status == 0) << r.describe();
}
