// Stopping and restarting one client-visible thread through its record's suspension handle, the
// services behind slots 6 and 7 of the client interface table.
#include "thread_control.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

long progressOver(const std::atomic<long>& counter, std::chrono::milliseconds span) {
    long before = counter.load();
    std::this_thread::sleep_for(span);
    return counter.load() - before;
}

}  // namespace

TEST(ThreadControl, SuspendedThreadMakesNoProgressUntilResumed) {
    initSuspendVars();
    std::atomic<long> counter{0};
    std::atomic<bool> stop{false};
    std::atomic<UT_ThreadId> handle{};
    std::thread worker([&] {
        handle = UT_CurrentThread();  // as the agent learns a thread's handle
        while (!stop) counter.fetch_add(1, std::memory_order_relaxed);
    });
    struct Joiner {
        std::thread& t;
        std::atomic<bool>& stop;
        ~Joiner() {
            stop = true;
            t.join();
        }
    } joiner{worker, stop};
    while (counter.load() == 0) std::this_thread::yield();

    ZVAPI_Thread record{};
    record.suspendHandle = handle;
    ASSERT_EQ(suspendClientThread(&record), 1);
    std::this_thread::sleep_for(10ms);  // a store already in flight may still land
    EXPECT_EQ(progressOver(counter, 100ms), 0) << "the thread ran while suspended";
    EXPECT_EQ(UT_mutex_trylock(&susp_mutex), 0) << "susp_mutex is released once the target stopped";
    UT_MutexUnlock(&susp_mutex);

    ASSERT_EQ(resumeClientThread(&record), 1);
    EXPECT_GT(progressOver(counter, 50ms), 0) << "the thread runs again after resumption";
}

TEST(ThreadControl, NullRecordIsRefused) {
    EXPECT_EQ(suspendClientThread(nullptr), 0);
    EXPECT_EQ(resumeClientThread(nullptr), 0);
}
