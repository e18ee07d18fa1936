/*
 * Checks the quick lock, where an int32_t that starts at 0 is bound to a process-wide number on
 * its first UT_quicklock and keeps it from then on. Numbering is tested from both ends: a fresh
 * process must hand out 1 and 2, and the numbers must run on past 8191 without a gap. The
 * remaining cases race eight threads for one unbound handle and pass in numbers that were never
 * given out. Tests that could hang on a lock run under a Watchdog.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "ut_thread.h"
#include "watchdog.h"

namespace {

void bindTwoAndExit() {
    int32_t first = 0;
    int32_t second = 0;
    UT_quicklock(&first);
    UT_quickunlock(&first);
    UT_quicklock(&second);
    UT_quickunlock(&second);
    // EXPECT_EXIT matches its pattern against stderr, so the numbers must be printed there.
    fprintf(stderr, "handles %d %d\n", first, second);
    exit(0);
}

// Handle numbers are process-wide, so the very first binding is checked in a fresh process.
TEST(QuickLockDeathTest, FirstHandleIsOne) {
    // The threadsafe style runs the test binary again for the child, so handles bound by other
    // tests in this process do not shift the numbers.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(bindTwoAndExit(), ::testing::ExitedWithCode(0), "handles 1 2\n");
}

TEST(QuickLock, HandleIsBoundOnceAndKeptAcrossUses) {
    int32_t handle = 0;
    EXPECT_EQ(UT_quicklock(&handle), 1);
    int32_t bound = handle;
    EXPECT_GT(bound, 0);
    EXPECT_EQ(UT_quickunlock(&handle), 1);
    UT_quicklock(&handle);
    UT_quickunlock(&handle);
    EXPECT_EQ(handle, bound);
}

// Handle 8192 is the first mutex of the second pool: it must work and be its own mutex.
TEST(QuickLock, HandlesCrossIntoTheSecondPool) {
    Watchdog watchdog("pool boundary", 30);
    std::vector<int32_t> handles;
    int32_t previous = 0;
    while (previous < 8193) {
        int32_t h = 0;
        UT_quicklock(&h);
        UT_quickunlock(&h);
        if (previous != 0) {
            // The first number is not checked, because earlier tests in the same process may
            // already have bound some.
            ASSERT_EQ(h, previous + 1) << "numbers increase by one";
        }
        previous = h;
        handles.push_back(h);
    }
    // These numbers were bound by the loop above, so locking them through fresh variables uses the
    // existing mutexes and binds nothing new.
    int32_t last = 8191, first = 8192, next = 8193;
    // One thread holding neighbouring handles at once shows they are distinct mutexes.
    UT_quicklock(&last);
    UT_quicklock(&first);
    UT_quicklock(&next);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        UT_quicklock(&first);
        entered = true;
        UT_quickunlock(&first);
    });
    // Gives the other thread time to reach its lock. If it starts late the check below still
    // passes, so timing cannot cause a false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(entered) << "handle 8192 must exclude";
    UT_quickunlock(&first);
    other.join();
    EXPECT_TRUE(entered);
    UT_quickunlock(&next);
    UT_quickunlock(&last);
}

TEST(QuickLock, ThreadsRacingToBindOneHandleGetOneNumberAndExcludeEachOther) {
    Watchdog watchdog("quick lock race", 60);
    constexpr int kThreads = 8, kRounds = 20, kIterations = 500;
    for (int round = 0; round < kRounds; ++round) {
        int32_t handle = 0;
        long counter = 0;  // plain: only the quick lock protects it
        std::atomic<int> ready{0};
        std::vector<int32_t> seen(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                ready.fetch_add(1);
                // Spins until all threads have arrived, so that their first locks meet the handle
                // while it is still 0.
                while (ready.load() < kThreads) {
                }
                for (int i = 0; i < kIterations; ++i) {
                    UT_quicklock(&handle);
                    // Read while the lock is held; each thread keeps the last number it saw in its
                    // own slot.
                    seen[t] = handle;
                    counter = counter + 1;
                    UT_quickunlock(&handle);
                }
            });
        }
        for (auto& t : threads) t.join();
        // 8 threads times 500 additions give 4000; a lost update would leave less.
        ASSERT_EQ(counter, kThreads * kIterations) << "round " << round;
        for (int t = 0; t < kThreads; ++t) ASSERT_EQ(seen[t], handle) << "all threads used one number";
    }
}

TEST(QuickLock, HandleNeverGivenOutIsRefused) {
    // Zero is tried only with unlock, since locking a zero handle would bind it.
    int32_t unbound = 0, garbage = -5, beyond = 0x7ff00000;
    EXPECT_EQ(UT_quickunlock(&unbound), 0);
    EXPECT_EQ(UT_quicklock(&garbage), 0);
    EXPECT_EQ(UT_quicklock(&beyond), 0) << "no pool holds this number";
}

}  // namespace
