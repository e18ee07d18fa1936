// Sixteen threads mixing every kind of lock for a bounded count; run under TSan in CI.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>
#include <vector>

#include "ut_thread.h"
#include "watchdog.h"

namespace {

// Each thread runs 1500 rounds, so every exact total below is 16 * 1500 = 24000.
constexpr int kThreads = 16;
constexpr int kIterations = 1500;
constexpr int kQuickLocks = 8;
constexpr int kSlots = 3;  // the semaphore's count

// Plain fields rely on the lock named beside them, so a lost update shows up as a wrong total. The
// atomics only observe the semaphore. The test must initialize the lock objects before the workers
// start and destroy them after the joins.
struct Shared {
    long namedCounter = 0;  // named lock 1
    UT_RecursiveMutex queueMutex;
    UT_Condition queueNotEmpty;
    std::deque<int> queue;  // queueMutex
    long popped = 0;        // queueMutex
    UT_Semaphore slots;
    std::atomic<int> inSlots{0};
    std::atomic<int> mostInSlots{0};
    int32_t quickHandles[kQuickLocks] = {};  // bound by whichever thread comes first
    long quickCounters[kQuickLocks] = {};    // quickHandles[i]
};

void worker(Shared& s, int self) {
    for (int i = 0; i < kIterations; ++i) {
        UT_Lock(__FILE__, __LINE__, 1);
        // Taken twice on purpose: the same thread must get the lock again, and the first unlock
        // must not yet let another thread in.
        UT_Lock(__FILE__, __LINE__, 1);
        s.namedCounter = s.namedCounter + 1;
        UT_UnLock(__FILE__, __LINE__, 1);
        UT_UnLock(__FILE__, __LINE__, 1);

        // Every thread pushes before it pops, so a waiter always has an item coming.
        UT_MutexLock(&s.queueMutex);
        UT_MutexLock(&s.queueMutex);
        s.queue.push_back(self);
        UT_CondNotify(&s.queueNotEmpty);
        UT_MutexUnlock(&s.queueMutex);
        UT_MutexUnlock(&s.queueMutex);

        UT_MutexLock(&s.queueMutex);
        // The wait below starts with the mutex held twice. It has to give up both levels, or no
        // other thread could push, and hold both again on return for the two unlocks to match.
        UT_MutexLock(&s.queueMutex);
        while (s.queue.empty()) UT_CondWait(&s.queueNotEmpty, &s.queueMutex);
        s.queue.pop_front();
        ++s.popped;
        UT_MutexUnlock(&s.queueMutex);
        UT_MutexUnlock(&s.queueMutex);

        UT_SemaphoreLock(&s.slots);
        // fetch_add gives the value before the addition, so 1 is added to include this thread.
        // Counting only between lock and unlock means inside never exceeds the real number of
        // holders.
        int inside = s.inSlots.fetch_add(1) + 1;
        int most = s.mostInSlots.load();
        // Raises the maximum without a lock. With inside = 2 and most = 1, if another thread
        // stores 3 first, the exchange fails, most is reloaded as 3 and the loop ends.
        while (inside > most && !s.mostInSlots.compare_exchange_weak(most, inside)) {
        }
        s.inSlots.fetch_sub(1);
        UT_SemaphoreUnlock(&s.slots);

        // Spreads the threads over the locks: thread 3 in round 6 uses 9 % 8 = 1. Threads 8 apart,
        // such as 3 and 11, meet on the same lock in the same round.
        int q = (self + i) % kQuickLocks;
        UT_quicklock(&s.quickHandles[q]);
        s.quickCounters[q] = s.quickCounters[q] + 1;
        UT_quickunlock(&s.quickHandles[q]);
    }
}

TEST(ThreadStress, SixteenThreadsMixingAllLocksKeepEveryCountExact) {
    Watchdog watchdog("thread stress", 120);
    Shared s;
    UT_MutexInit(&s.queueMutex);
    UT_CondInit(&s.queueNotEmpty);
    UT_SemaphoreInit(&s.slots, kSlots);
    std::vector<std::thread> threads;
    // std::thread copies its arguments, so std::ref is needed for all workers to use the one
    // Shared.
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, std::ref(s), t);
    for (auto& t : threads) t.join();

    EXPECT_EQ(s.namedCounter, kThreads * kIterations);
    EXPECT_EQ(UT_Locked(1), 0);
    EXPECT_EQ(s.popped, kThreads * kIterations);
    EXPECT_TRUE(s.queue.empty());
    EXPECT_LE(s.mostInSlots.load(), kSlots) << "the semaphore let too many in";
    long quickTotal = 0;
    for (int q = 0; q < kQuickLocks; ++q) {
        quickTotal += s.quickCounters[q];
        EXPECT_GT(s.quickHandles[q], 0);
        // Compares each pair once; two handles with the same number would be sharing a lock.
        for (int r = 0; r < q; ++r)
            EXPECT_NE(s.quickHandles[q], s.quickHandles[r]) << "one number per handle";
    }
    EXPECT_EQ(quickTotal, kThreads * kIterations);
    // Three tries succeed and the fourth fails, so the semaphore ended at exactly its starting
    // count.
    for (int k = 0; k < kSlots; ++k) EXPECT_EQ(UT_SemaphoreTry(&s.slots), 1) << "every slot was given back";
    EXPECT_EQ(UT_SemaphoreTry(&s.slots), 0);
    UT_SemaphoreDestroy(&s.slots);
    UT_CondDestroy(&s.queueNotEmpty);
    UT_MutexDestroy(&s.queueMutex);
}

}  // namespace
