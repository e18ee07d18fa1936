/*
 * Checks the counting semaphore in two ways: a try never takes more than the count holds, and a
 * blocked lock goes on waiting when signals interrupt it. The second test installs its own SIGUSR1
 * handler and puts the previous one back at the end.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ut_thread.h"
#include "watchdog.h"

namespace {

TEST(Semaphore, TryTakesOnlyWhatTheCountHolds) {
    UT_Semaphore s;
    UT_SemaphoreInit(&s, 2);
    EXPECT_EQ(UT_SemaphoreTry(&s), 1);
    EXPECT_EQ(UT_SemaphoreTry(&s), 1);
    EXPECT_EQ(UT_SemaphoreTry(&s), 0) << "count exhausted";
    EXPECT_EQ(UT_SemaphoreUnlock(&s), 0);
    EXPECT_EQ(UT_SemaphoreTry(&s), 1);
    EXPECT_EQ(UT_SemaphoreTry(&s), 0);
    UT_SemaphoreDestroy(&s);
}

// Does nothing, but has to be installed: the default action of SIGUSR1 would end the process.
void onInterrupt(int) {}

TEST(Semaphore, LockWaitsForUnlockAndSurvivesInterruptions) {
    Watchdog watchdog("semaphore wait", 20);
    // No SA_RESTART, so each signal really interrupts the wait with EINTR.
    struct sigaction action = {}, previous;
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    UT_Semaphore s;
    UT_SemaphoreInit(&s, 0);
    std::atomic<bool> started{false}, acquired{false};
    std::atomic<int> result{-1};
    std::thread waiter([&] {
        started = true;
        result = UT_SemaphoreLock(&s);
        acquired = true;
    });
    while (!started) std::this_thread::yield();
    for (int i = 0; i < 5; ++i) {
        // The pause lets the waiter get back to sleep, so that the signals arrive during separate
        // waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pthread_kill(waiter.native_handle(), SIGUSR1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(acquired) << "an interrupted wait must go on waiting";
    // The count was 0 from the start, so this unlock is what lets the waiter through.
    UT_SemaphoreUnlock(&s);
    waiter.join();
    EXPECT_EQ(result, 0);
    UT_SemaphoreDestroy(&s);
    sigaction(SIGUSR1, &previous, nullptr);
}

}  // namespace
