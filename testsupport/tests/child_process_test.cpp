/*
 * Forks a child per case with runInChild and checks the returned result for each way of ending: a
 * returned status, a failed check, exit, abort and a hang.
 */
#include "zv_test/child_process.h"

#include <gtest/gtest.h>
#include <stdlib.h>

using zv_test::runInChild;

TEST(ChildProcess, CapturesStatusAndOutput) {
    auto r = runInChild([] {
        printf("to out\n");
        fprintf(stderr, "to err\n");
        return 7;
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.out, "to out\n");
    EXPECT_EQ(r.err, "to err\n");
}

TEST(ChildProcess, AFailedCheckEndsWith99AndSaysWhich) {
    auto r = runInChild([] {
        CHILD_CHECK(1 + 1 == 3);
        return 0;
    });
    EXPECT_EQ(r.status, 99);
    EXPECT_NE(r.err.find("1 + 1 == 3"), std::string::npos) << r.err;
}

TEST(ChildProcess, ExitInsideTheBodyAndAbortAreReported) {
    // The return type is spelled out because a body without a return statement would deduce void,
    // which std::function<int()> does not accept.
    EXPECT_EQ(runInChild([]() -> int { exit(255); }).status, 255);
    auto aborted = runInChild([]() -> int { abort(); });
    EXPECT_FALSE(aborted.exited);
    EXPECT_EQ(aborted.signal, SIGABRT);
}

TEST(ChildProcess, AHangIsKilledAtTheLimit) {
    // The limit of 1 replaces the default of 20 seconds, since pause() returns only on a signal.
    auto r = runInChild(
        [] {
            pause();
            return 0;
        },
        1);
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.exited);
}
