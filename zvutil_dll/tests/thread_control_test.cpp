#include <gtest/gtest.h>
#include <semaphore.h>

#include <atomic>

#include "ut_thread.h"
#include "watchdog.h"

namespace {

struct Started {
    std::atomic<pthread_t> id{0};
    std::atomic<bool> argumentWasNull{false};
    std::atomic<bool> ranPastStop{false};
};
Started started;

void recordAndStop(void* arg) {
    started.argumentWasNull = arg == nullptr;
    started.id = UT_CurrentThread();
    UT_StopThread();
    started.ranPastStop = true;
}

TEST(ThreadControl, StartedThreadRunsTheFunctionAndStopThreadEndsIt) {
    Watchdog watchdog("start and stop", 20);
    ASSERT_EQ(UT_StartThread(recordAndStop), 1);
    ASSERT_TRUE(eventually([] { return started.id.load() != 0; }));
    EXPECT_FALSE(pthread_equal(started.id, pthread_self())) << "runs on a thread of its own";
    EXPECT_TRUE(started.argumentWasNull);
    // Once the thread has ended the library forgets it, so suspending it fails.
    // A suspension that lands while it is still ending parks it: let it go and ask again.
    EXPECT_TRUE(eventually([] {
        if (UT_SuspendThread(started.id) == 0) return true;
        UT_ResumeThread(started.id);
        return false;
    })) << "the thread must end";
    EXPECT_FALSE(started.ranPastStop) << "UT_StopThread must not return";
}

TEST(ThreadControl, NullFunctionIsNotStarted) {
    EXPECT_EQ(UT_StartThread(nullptr), 0);
}

TEST(ThreadControl, CurrentThreadIsThePthreadId) {
    EXPECT_TRUE(pthread_equal(UT_CurrentThread(), pthread_self()));
}

}  // namespace
