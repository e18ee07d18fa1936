/*
 * Stores and reads the per-thread slot from two threads to show that their values stay apart, and
 * reads it before any store in a separate process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "ut_thread.h"

namespace {

void readBeforeAnyStoreAndExit() {
    void* value = UT_GetThreadLocalStorage();
    fprintf(stderr, value == nullptr ? "null\n" : "not null\n");
    exit(0);
}

// The key is created by the first store in the process, so this runs in a fresh one.
TEST(ThreadLocalSlotDeathTest, NullBeforeAnyThreadStoredAValue) {
    // The threadsafe style runs the test binary again for the child instead of continuing from a
    // fork, so stores made by earlier tests are not inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(readBeforeAnyStoreAndExit(), ::testing::ExitedWithCode(0), "^null\n");
}

TEST(ThreadLocalSlot, EachThreadSeesItsOwnValue) {
    int mine = 0, theirs = 0;
    UT_SetThreadLocalStorage(&mine);
    // Starts as non-null, so the null expected below must have come from the read.
    void* seenBeforeStore = &mine;
    void* seenAfterStore = nullptr;
    std::thread other([&] {
        seenBeforeStore = UT_GetThreadLocalStorage();
        UT_SetThreadLocalStorage(&theirs);
        seenAfterStore = UT_GetThreadLocalStorage();
    });
    other.join();
    EXPECT_EQ(seenBeforeStore, nullptr) << "a new thread starts with null";
    EXPECT_EQ(seenAfterStore, &theirs);
    EXPECT_EQ(UT_GetThreadLocalStorage(), &mine) << "the other thread's store must not leak here";
    // Clears the slot before mine goes out of scope, so no later reader gets a dangling pointer.
    UT_SetThreadLocalStorage(nullptr);
    EXPECT_EQ(UT_GetThreadLocalStorage(), nullptr);
}

}  // namespace
