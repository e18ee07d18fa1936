/*
 * Exercises the process-wide table of named locks, which are addressed by index and can be entered
 * repeatedly by the thread that holds them. UT_Lock and UT_UnLock move an entry's depth up and
 * down, and another thread gets in only at depth zero. Since the table outlives each test, every
 * acquisition has to be paired with a release, or later tests would see a stale depth.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "ut_thread.h"
#include "watchdog.h"

namespace {

TEST(NamedLock, TableHoldsTheFiveNamedEntries) {
    const char* names[] = {"Zorvak Lock", "Zorvak Object Lock", "Zorvak Socket Lock", "Zorvak VMState Lock",
                           "Zorvak Thread Lock"};
    for (int i = 0; i < UT_NAMED_LOCK_COUNT; ++i) {
        EXPECT_STREQ(CritSection[i].name, names[i]);
        EXPECT_EQ(CritSection[i].initialised, 1) << "entry " << i << " must be ready before first use";
    }
}

TEST(NamedLock, OtherThreadEntersOnlyAfterTheLastOfThreeReleases) {
    Watchdog watchdog("named lock release", 20);
    for (int i = 0; i < 3; ++i) UT_Lock(__FILE__, __LINE__, 0);
    EXPECT_EQ(UT_Locked(0), 3);

    std::atomic<bool> entered{false};
    // Starts at -1 so that a thread which never got inside cannot be mistaken for one that saw a
    // real depth.
    std::atomic<int> countSeenInside{-1};
    std::thread other([&] {
        UT_Lock(__FILE__, __LINE__, 0);
        entered = true;
        countSeenInside = UT_Locked(0);
        UT_UnLock(__FILE__, __LINE__, 0);
    });
    // Only two of the three holds are released here, leaving depth 2 and then 1. The pause gives
    // the other thread time to get in wrongly; if it is slow to start, the check merely passes, so
    // timing cannot cause a false failure.
    for (int i = 0; i < 2; ++i) {
        UT_UnLock(__FILE__, __LINE__, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(entered) << "the lock is still held at depth " << 2 - i;
    }
    EXPECT_EQ(UT_Locked(0), 1);
    UT_UnLock(__FILE__, __LINE__, 0);
    other.join();
    EXPECT_TRUE(entered);
    EXPECT_EQ(countSeenInside, 1) << "the new holder counts its own acquisition only";
    EXPECT_EQ(UT_Locked(0), 0);
    EXPECT_EQ(CritSection[0].held, 0);
}

TEST(NamedLock, EntriesAreIndependent) {
    Watchdog watchdog("independent entries", 20);
    UT_Lock(__FILE__, __LINE__, 0);
    std::atomic<bool> tookSocketLock{false};
    std::thread other([&] {
        UT_Lock(__FILE__, __LINE__, 2);
        tookSocketLock = true;
        UT_UnLock(__FILE__, __LINE__, 2);
    });
    // The join comes while lock 0 is still held: if the entries shared one lock, the other thread
    // could not finish and this would never return.
    other.join();
    EXPECT_TRUE(tookSocketLock) << "holding lock 0 must not block lock 2";
    UT_UnLock(__FILE__, __LINE__, 0);
}

TEST(NamedLock, ReleaseByANonHolderLeavesTheLockHeld) {
    Watchdog watchdog("stray release", 20);
    UT_Lock(__FILE__, __LINE__, 1);
    // The release comes from a thread that does not own the entry, and must change neither its
    // depth nor its owner.
    std::thread stray([] { UT_UnLock(__FILE__, __LINE__, 1); });
    stray.join();
    EXPECT_EQ(UT_Locked(1), 1);
    EXPECT_EQ(CritSection[1].depth, 1);
    EXPECT_TRUE(pthread_equal(CritSection[1].owner, pthread_self()));
    UT_UnLock(__FILE__, __LINE__, 1);
    EXPECT_EQ(UT_Locked(1), 0);
}

TEST(NamedLock, IndexOutsideTheTableIsIgnored) {
    // Covers the values just outside both ends and one far beyond. The call returns without taking
    // anything, so a wrong index gives the caller no exclusion.
    for (int index : {-1, int(UT_NAMED_LOCK_COUNT), 1000}) {
        UT_Lock(__FILE__, __LINE__, index);
        EXPECT_EQ(UT_Locked(index), 0);
        UT_UnLock(__FILE__, __LINE__, index);
    }
}

TEST(NamedLock, NestedHoldersExcludeEachOther) {
    Watchdog watchdog("named lock exclusion", 60);
    long counter = 0;  // plain on purpose: only the lock protects it
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                UT_Lock(__FILE__, __LINE__, 3);
                UT_Lock(__FILE__, __LINE__, 3);
                // Reading and writing are separate steps so that a lost update shows: two threads
                // that both saw 5 would both store 6, and the total would miss 16000.
                long seen = counter;
                counter = seen + 1;
                UT_UnLock(__FILE__, __LINE__, 3);
                UT_UnLock(__FILE__, __LINE__, 3);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 8 * 2000);
}

}  // namespace
