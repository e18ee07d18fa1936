/*
 * Records threads with UT_PlatformThreadInit, looks them up with getThreadLWPid and compares the
 * answer with the kernel's own thread number. The table, thread_data, is shared by the whole
 * process and stays once created, so the case without a table runs in a child process. One test
 * also edits and counts the nodes directly to show what a second recording does.
 */
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "ut_thread.h"

namespace {

// Asks the kernel directly, so the expected number does not depend on the table under test.
int32_t myLwp() {
    return (int32_t)syscall(SYS_gettid);
}

// Unrelated threads can share a bucket, hence the comparison of each node. The walk takes no lock,
// so call it only while no other thread is recording, and only once the table exists.
int nodesFor(pthread_t thread) {
    int n = 0;
    for (UT_ThreadLwpNode* node = thread_data->buckets[(size_t)thread % UT_THREAD_LWP_BUCKETS]; node;
         node = node->next) {
        if (pthread_equal(node->thread, thread)) ++n;
    }
    return n;
}

void askBeforeTheTableExistsAndExit() {
    fprintf(stderr, "table %s, lwp %d\n", thread_data == nullptr ? "absent" : "present",
            getThreadLWPid(pthread_self()));
    exit(0);
}

TEST(ThreadLwpTableDeathTest, UnrecordedThreadIsMinusOneBeforeTheTableExists) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(askBeforeTheTableExistsAndExit(), ::testing::ExitedWithCode(0), "table absent, lwp -1\n");
}

TEST(ThreadLwpTable, UnrecordedThreadIsMinusOneBesideRecordedOnes) {
    UT_PlatformThreadInit();
    // The calling thread is recorded and this one is not, so -1 must come from a search that finds
    // no match.
    std::thread stranger([] { EXPECT_EQ(getThreadLWPid(pthread_self()), -1); });
    stranger.join();
}

TEST(ThreadLwpTable, RecordingTwiceKeepsOneNodeWithTheNewerLwp) {
    UT_PlatformThreadInit();
    ASSERT_NE(thread_data, nullptr);
    EXPECT_EQ(getThreadLWPid(pthread_self()), myLwp());
    // Stand in for an older recording with another LWP number.
    pthread_mutex_lock(&thread_data_mutex);
    for (UT_ThreadLwpNode* n = thread_data->buckets[(size_t)pthread_self() % UT_THREAD_LWP_BUCKETS]; n;
         n = n->next) {
        // The planted number shows that the next lookup reads the table and does not ask the
        // kernel.
        if (pthread_equal(n->thread, pthread_self())) n->lwp = 1;
    }
    pthread_mutex_unlock(&thread_data_mutex);
    EXPECT_EQ(getThreadLWPid(pthread_self()), 1);
    UT_PlatformThreadInit();
    EXPECT_EQ(getThreadLWPid(pthread_self()), myLwp());
    // A duplicate placed ahead of the old node would also give the right lookup, so the nodes are
    // counted too.
    EXPECT_EQ(nodesFor(pthread_self()), 1);
}

TEST(ThreadLwpTable, ConcurrentThreadsEachFindTheirOwnLwp) {
    constexpr int kThreads = 24;
    std::atomic<int> right{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            UT_PlatformThreadInit();
            // Lookups run while other threads are still adding nodes, so a lost or mixed-up entry
            // leaves the count below 24.
            if (getThreadLWPid(pthread_self()) == myLwp()) right.fetch_add(1);
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(right, kThreads);
}

}  // namespace
