/*
 * Checks the recursive mutex and the condition that works with it. The parameterized tests run
 * once for each row of kApis, so both sets of function names must show the same nesting, exclusion
 * and release rules. Whether a mutex is free is asked from a second thread, because its holder can
 * always take it again. The condition tests rest on a wait giving up the mutex at its full depth
 * and restoring that depth before it returns. Their shared flags are plain variables that are
 * tested in a loop with the mutex held.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ut_thread.h"
#include "watchdog.h"

namespace {

// The two spellings of the same operations; every behaviour holds for both.
struct MutexApi {
    // Used as the suffix of the generated test names, so it may hold only letters, digits and
    // underscores.
    const char* name;
    void (*init)(UT_RecursiveMutex*);
    void (*lock)(UT_RecursiveMutex*);
    void (*unlock)(UT_RecursiveMutex*);
    void (*destroy)(UT_RecursiveMutex*);
};

// The first row's functions return nothing. Those of the second return a status, so its lambdas
// check for 0 on every call and fit the same pointer types.
const MutexApi kApis[] = {
    {"UT_Mutex", UT_MutexInit, UT_MutexLock, UT_MutexUnlock, UT_MutexDestroy},
    {"thread_recursive_mutex", [](UT_RecursiveMutex* m) { EXPECT_EQ(thread_recursive_mutex_init(m), 0); },
     [](UT_RecursiveMutex* m) { EXPECT_EQ(thread_recursive_mutex_lock(m), 0); },
     [](UT_RecursiveMutex* m) { EXPECT_EQ(thread_recursive_mutex_unlock(m), 0); },
     [](UT_RecursiveMutex* m) { EXPECT_EQ(thread_recursive_mutex_destroy(m), 0); }},
};

// Returns what a trylock gives on a thread that holds nothing: 0 when m is free, 16 when it is
// busy. A mutex it obtains is released again before the thread ends, so the caller finds m as it
// was.
int tryFromOtherThread(UT_RecursiveMutex* m) {
    int result = -1;
    std::thread other([&] {
        result = UT_mutex_trylock(m);
        if (result == 0) UT_MutexUnlock(m);
    });
    // The join also makes the plain result variable readable here without a race.
    other.join();
    return result;
}

class RecursiveMutexTest : public ::testing::TestWithParam<MutexApi> {
  protected:
    // Each test gets a newly initialized mutex, and must have released it by the time TearDown
    // destroys it.
    void SetUp() override { GetParam().init(&m_); }
    void TearDown() override { GetParam().destroy(&m_); }
    UT_RecursiveMutex m_;
};

TEST_P(RecursiveMutexTest, OwnerReentersAndOthersWaitForDepthZero) {
    Watchdog watchdog("recursive mutex", 20);
    const MutexApi& api = GetParam();
    api.lock(&m_);
    api.lock(&m_);
    EXPECT_EQ(m_.depth, 2);
    EXPECT_EQ(tryFromOtherThread(&m_), 16) << "busy while held at depth 2";
    api.unlock(&m_);
    EXPECT_EQ(tryFromOtherThread(&m_), 16) << "busy while held at depth 1";
    api.unlock(&m_);
    EXPECT_EQ(m_.held, 0);
    EXPECT_EQ(tryFromOtherThread(&m_), 0) << "free once the depth is back to 0";
}

TEST_P(RecursiveMutexTest, NestedHoldersExcludeEachOther) {
    Watchdog watchdog("recursive mutex exclusion", 60);
    const MutexApi& api = GetParam();
    // A plain variable, so a failure of exclusion can show as a total below 16000.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                api.lock(&m_);
                api.lock(&m_);
                counter = counter + 1;
                // The first of two releases leaves the depth at 1, so other threads must still be
                // kept out here.
                api.unlock(&m_);
                api.unlock(&m_);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 8 * 2000);
}

// Instantiation takes effect when the tests are registered at start-up, so the TEST_P further down
// is covered as well.
INSTANTIATE_TEST_SUITE_P(BothSpellings, RecursiveMutexTest, ::testing::ValuesIn(kApis),
                         [](const ::testing::TestParamInfo<MutexApi>& info) {
                             return std::string(info.param.name);
                         });

TEST_P(RecursiveMutexTest, AReleaseByAThreadThatDoesNotHoldItChangesNothing) {
    const MutexApi& api = GetParam();
    api.lock(&m_);
    // Both rows use UT_MutexUnlock for the stray release, because the second row's own unlock
    // would insist on a result of 0.
    std::thread stray([&] { UT_MutexUnlock(&m_); });
    stray.join();
    EXPECT_EQ(m_.depth, 1);
    EXPECT_EQ(tryFromOtherThread(&m_), 16) << "still held by its owner";
    api.unlock(&m_);
    UT_MutexUnlock(&m_);  // one release too many
    // The surplus release must not take the depth to -1, or the next lock would start from a wrong
    // count.
    EXPECT_EQ(m_.depth, 0);
    EXPECT_EQ(tryFromOtherThread(&m_), 0);
}

TEST(MutexTryLock, HolderSucceedsAndRaisesTheDepth) {
    UT_RecursiveMutex m;
    UT_MutexInit(&m);
    EXPECT_EQ(UT_mutex_trylock(&m), 0);
    EXPECT_EQ(UT_mutex_trylock(&m), 0) << "the holder may take it again";
    EXPECT_EQ(m.depth, 2);
    // Each successful trylock counts as one hold, so two releases are needed before another thread
    // can get in.
    EXPECT_EQ(tryFromOtherThread(&m), 16);
    UT_MutexUnlock(&m);
    UT_MutexUnlock(&m);
    EXPECT_EQ(tryFromOtherThread(&m), 0);
    UT_MutexDestroy(&m);
}

TEST(MutexTryLock, ReturnsBusyAtOnceWhileAnotherThreadHolds) {
    Watchdog watchdog("trylock", 20);
    UT_RecursiveMutex m;
    UT_MutexInit(&m);
    std::atomic<bool> holding{false}, release{false};
    std::thread holder([&] {
        UT_MutexLock(&m);
        holding = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        UT_MutexUnlock(&m);
    });
    while (!holding) std::this_thread::yield();
    auto start = std::chrono::steady_clock::now();
    // Reached only after the holder has set its flag, so the mutex is certainly taken.
    EXPECT_EQ(UT_mutex_trylock(&m), 16);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "must not wait";
    release = true;
    holder.join();
    UT_MutexDestroy(&m);
}

struct CondFixture : ::testing::Test {
    void SetUp() override {
        UT_MutexInit(&m);
        UT_CondInit(&c);
    }
    void TearDown() override {
        UT_CondDestroy(&c);
        UT_MutexDestroy(&m);
    }
    UT_RecursiveMutex m;
    UT_Condition c;
};

TEST_F(CondFixture, WaitAtDepthTwoLetsTheNotifierInAndRestoresTheDepth) {
    Watchdog watchdog("CondWait at depth 2", 20);
    bool ready = false;  // guarded by m
    std::atomic<int> depthSeenByNotifier{-1};
    UT_MutexLock(&m);
    UT_MutexLock(&m);
    // Started while m is held twice, so the notifier cannot set ready before this thread waits. A
    // wait that gave up only one level would leave it blocked.
    std::thread notifier([&] {
        UT_MutexLock(&m);  // only possible while the waiter has given m up
        depthSeenByNotifier = m.depth;
        ready = true;
        UT_CondNotify(&c);
        UT_MutexUnlock(&m);
    });
    while (!ready) UT_CondWait(&c, &m);
    EXPECT_EQ(depthSeenByNotifier, 1) << "the notifier held m alone while the waiter slept";
    EXPECT_EQ(m.depth, 2) << "CondWait must restore the depth";
    // The owner has to be restored with the depth; the notifier was the owner in between.
    EXPECT_TRUE(pthread_equal(m.owner, pthread_self()));
    notifier.join();
    UT_MutexUnlock(&m);
    EXPECT_EQ(tryFromOtherThread(&m), 16) << "still held at depth 1 after one release";
    UT_MutexUnlock(&m);
    EXPECT_EQ(tryFromOtherThread(&m), 0);
}

// Waiters sleep on the condition, not by spinning: a thousand hand-overs between two threads, each
// waiting for the other's notification, finish promptly and in order.
TEST_F(CondFixture, HandOversBetweenTwoThreadsLoseNoNotification) {
    Watchdog watchdog("hand-overs", 30);
    int turn = 0;  // guarded by m: whose move it is, 0 or 1
    int moves = 0;
    // One notification is enough: with two players, the only thread that can be waiting is the one
    // whose turn it now is.
    auto player = [&](int me) {
        for (int i = 0; i < 1000; ++i) {
            UT_MutexLock(&m);
            while (turn != me) UT_CondWait(&c, &m);
            ++moves;
            turn = 1 - me;
            UT_CondNotify(&c);
            UT_MutexUnlock(&m);
        }
    };
    // Either thread may run first. Since turn starts at 0, player 1 waits until player 0 has
    // moved.
    std::thread other(player, 1);
    player(0);
    other.join();
    EXPECT_EQ(moves, 2000);
}

TEST_F(CondFixture, NotifyAllWakesEveryWaiter) {
    Watchdog watchdog("NotifyAll", 20);
    constexpr int kWaiters = 4;
    int waiting = 0;  // guarded by m
    bool go = false;  // guarded by m
    int woken = 0;    // guarded by m
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&] {
            UT_MutexLock(&m);
            ++waiting;
            // Meant for the main thread, which counts arrivals on the same condition. Waking just
            // one sleeper could pick another waiter, which would sleep again and leave the main
            // thread asleep.
            UT_CondNotifyAll(&c);
            while (!go) UT_CondWait(&c, &m);
            ++woken;
            UT_MutexUnlock(&m);
        });
    }
    UT_MutexLock(&m);
    while (waiting < kWaiters) UT_CondWait(&c, &m);
    // The count reaches 4 only under m, and a waiter gives m up only inside its wait, so all four
    // are waiting by now.
    go = true;
    UT_CondNotifyAll(&c);
    UT_MutexUnlock(&m);
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken, kWaiters);
}

}  // namespace
