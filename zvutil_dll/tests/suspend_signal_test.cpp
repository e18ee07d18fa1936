/*
 * Suspends and resumes live threads and judges from outside whether they run, by watching a
 * counter or flag that the target changes. Most targets publish their pthread id through an atomic
 * that starts at 0, and the test thread waits for a nonzero value before it aims at them. An
 * unchanged value across a sleep shows a parked thread, and eventually() waits for progress after
 * a resume. A parked target has to be resumed before it is joined, or the join would never return.
 * Watchdogs guard the tests in which a lost wakeup would hang.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "ut_error.h"
#include "ut_thread.h"
#include "watchdog.h"

namespace {

using std::chrono::milliseconds;

// Builds the fixed start of the library's failure message; callers append an errno text or compare
// it as a prefix. With a 64-bit id the longest result is 21 + 16 + 9 = 46 characters, which fits
// the buffer with its terminator.
std::string expectedFailure(const char* what, pthread_t thread) {
    char text[64];
    snprintf(text, sizeof text, "%s of thread %lx failed::", what, (unsigned long)thread);
    return text;
}

// A thread that counts as fast as it can until told to stop. It takes a private mutex each round
// because under TSan a signal reaches a thread only at an intercepted call.
struct Spinner {
    std::atomic<long> count{0};
    std::atomic<bool> stop{false};
    std::atomic<pthread_t> id{0};
    pthread_mutex_t own = PTHREAD_MUTEX_INITIALIZER;
    // The thread is declared last because members are initialized in order and the lambda uses all
    // those above. Moved higher, it could run before they exist.
    std::thread thread{[this] {
        id = UT_CurrentThread();
        while (!stop.load(std::memory_order_relaxed)) {
            pthread_mutex_lock(&own);
            count.fetch_add(1, std::memory_order_relaxed);
            pthread_mutex_unlock(&own);
        }
    }};
    // Returns only once the id is published and the loop has counted, so a test may suspend the
    // thread at once and know it was running.
    Spinner() {
        while (id.load() == 0 || count.load() == 0) std::this_thread::yield();
    }
    // The loop must be running to see the stop flag, so the thread must not be parked when the
    // Spinner is destroyed.
    ~Spinner() {
        stop = true;
        thread.join();
    }
};

TEST(Suspension, SuspendedThreadMakesNoProgressAndContinuesAfterResume) {
    Watchdog watchdog("suspend and resume", 60);
    Spinner spinner;
    for (int cycle = 0; cycle < 20; ++cycle) {
        ASSERT_EQ(UT_SuspendThread(spinner.id), 1) << "cycle " << cycle << ": " << UT_ErrorMessage();
        // Read only after UT_SuspendThread has returned, so any later increment means the thread
        // was not yet parked. The first cycle watches for 100 ms and the other 19 for 5 ms each,
        // 195 ms in all.
        long atSuspend = spinner.count.load();
        std::this_thread::sleep_for(milliseconds(cycle == 0 ? 100 : 5));
        ASSERT_EQ(spinner.count.load(), atSuspend) << "cycle " << cycle << ": a parked thread must not run";
        ASSERT_EQ(UT_ResumeThread(spinner.id), 1) << UT_ErrorMessage();
        ASSERT_TRUE(eventually([&] { return spinner.count.load() > atSuspend; }))
            << "resumed thread must run";
    }
}

TEST(Suspension, SuspendingTwiceNeedsOneResume) {
    Watchdog watchdog("double suspension", 30);
    Spinner spinner;
    ASSERT_EQ(UT_SuspendThread(spinner.id), 1);
    // Suspension does not nest: the second call succeeds, yet the single resume below must set the
    // thread going. A counted suspension would leave it parked there.
    ASSERT_EQ(UT_SuspendThread(spinner.id), 1) << "an already parked thread stays parked";
    long parkedAt = spinner.count.load();
    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(spinner.count.load(), parkedAt);
    ASSERT_EQ(UT_ResumeThread(spinner.id), 1);
    EXPECT_TRUE(eventually([&] { return spinner.count.load() > parkedAt; }));
}

TEST(Suspension, ThreadBlockedInALockCanBeSuspendedAndGoesOnAfterResume) {
    Watchdog watchdog("suspend a waiting thread", 30);
    // The test takes lock 4 before the waiter starts, so the waiter has to block inside UT_Lock.
    UT_Lock(__FILE__, __LINE__, 4);
    std::atomic<pthread_t> id{0};
    std::atomic<bool> entered{false};
    std::thread waiter([&] {
        id = UT_CurrentThread();
        UT_Lock(__FILE__, __LINE__, 4);
        entered = true;
        UT_UnLock(__FILE__, __LINE__, 4);
    });
    while (id.load() == 0) std::this_thread::yield();
    // The id is published before the waiter reaches the lock and nothing announces the blocking
    // itself, so this sleep gives it time to get there.
    std::this_thread::sleep_for(milliseconds(10));
    ASSERT_EQ(UT_SuspendThread(id), 1) << UT_ErrorMessage();
    // The lock is freed while the waiter is parked. From here only the suspension keeps it from
    // setting entered.
    UT_UnLock(__FILE__, __LINE__, 4);
    std::this_thread::sleep_for(milliseconds(30));
    EXPECT_FALSE(entered) << "a suspended thread must not take the freed lock";
    ASSERT_EQ(UT_ResumeThread(id), 1);
    waiter.join();
    EXPECT_TRUE(entered);
}

TEST(Suspension, SuspendSelfReturnsOnceResumed) {
    Watchdog watchdog("self suspension", 30);
    std::atomic<pthread_t> id{0};
    std::atomic<int> result{-1};
    std::thread sleeper([&] {
        id = UT_CurrentThread();
        result = UT_SuspendSelf();
    });
    while (id.load() == 0) std::this_thread::yield();
    // The id is visible just before UT_SuspendSelf is called, so the sleep lets the thread park.
    // The result stays -1 until that call returns.
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(result, -1) << "still parked";
    ASSERT_EQ(UT_ResumeThread(id), 1);
    sleeper.join();
    EXPECT_EQ(result, 1);
}

TEST(Suspension, SuspendThreadOnItselfParksLikeSuspendSelf) {
    Watchdog watchdog("suspension of the caller", 30);
    std::atomic<pthread_t> id{0};
    std::atomic<int> result{-1};
    std::thread sleeper([&] {
        id = UT_CurrentThread();
        // The target is the calling thread, so the 1 can be stored only after another thread has
        // resumed it.
        result = UT_SuspendThread(UT_CurrentThread());
    });
    while (id.load() == 0) std::this_thread::yield();
    std::this_thread::sleep_for(milliseconds(30));
    EXPECT_EQ(result, -1);
    ASSERT_EQ(UT_ResumeThread(id), 1);
    sleeper.join();
    EXPECT_EQ(result, 1);
}

// The resumer fires as soon as the target announces its self-suspension, so across the rounds the
// resume lands before, during and after the park. A lost resume hangs the round and the watchdog fires.
TEST(Suspension, ResumeRacingAheadOfSelfSuspensionIsNotLost) {
    Watchdog watchdog("early resume", 60);
    constexpr int kRounds = 300;
    std::atomic<int> announced{0}, finished{0};
    std::atomic<pthread_t> id{0};
    std::thread target([&] {
        id = UT_CurrentThread();
        for (int round = 1; round <= kRounds; ++round) {
            announced = round;
            // A failed suspension ends the loop and leaves finished behind, so the waiting side
            // reports the round it stopped in.
            if (UT_SuspendSelf() != 1) break;
            finished = round;
        }
    });
    for (int round = 1; round <= kRounds; ++round) {
        // Spins without yielding to keep the resume as close as possible to the announcement.
        while (announced.load() < round) {
        }
        ASSERT_EQ(UT_ResumeThread(id), 1);
        // Waiting for the round to finish pairs one resume with one suspension. Without it, a
        // resume could be sent while the target was still in an earlier round.
        ASSERT_TRUE(eventually([&] { return finished.load() >= round; }, 10000)) << "round " << round;
    }
    target.join();
}

// A target that blocks every signal cannot park: the suspender gives up after its time limit, and
// the withdrawn request must not park the target later when it unblocks.
TEST(Suspension, TargetThatCannotParkFailsAndIsNotParkedLater) {
    Watchdog watchdog("unparkable target", 60);
    std::atomic<pthread_t> id{0};
    std::atomic<bool> unblock{false}, stop{false};
    std::atomic<long> count{0};
    pthread_mutex_t own = PTHREAD_MUTEX_INITIALIZER;
    std::thread target([&] {
        sigset_t all, previous;
        sigfillset(&all);
        // Signals are blocked before the id is published, so the suspender cannot reach the target
        // while it is still able to park.
        pthread_sigmask(SIG_BLOCK, &all, &previous);
        id = UT_CurrentThread();
        while (!unblock) std::this_thread::sleep_for(milliseconds(1));
        // A signal held back by the mask is delivered here, after the suspender has given up. The
        // target must then carry on into its counting loop.
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        while (!stop) {
            pthread_mutex_lock(&own);
            count.fetch_add(1);
            pthread_mutex_unlock(&own);
        }
    });
    while (id.load() == 0) std::this_thread::yield();
    EXPECT_EQ(UT_SuspendThread(id), 0);
    // The whole message is compared, ending in the system's text for ETIMEDOUT, so failing for
    // another reason does not pass.
    EXPECT_EQ(std::string(UT_ErrorMessage()), expectedFailure("Suspension", id) + strerror(ETIMEDOUT));
    unblock = true;
    // Waiting for more than 1000 rounds shows that the target keeps running, not just that it
    // started.
    EXPECT_TRUE(eventually([&] { return count.load() > 1000; })) << "the withdrawn request must not park it";
    ASSERT_EQ(UT_SuspendThread(id), 1) << "a later suspension still works";
    long parkedAt = count.load();
    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(count.load(), parkedAt);
    ASSERT_EQ(UT_ResumeThread(id), 1);
    stop = true;
    target.join();
}

TEST(Suspension, EndedThreadFailsWithTheThreadInHex) {
    std::atomic<pthread_t> id{0};
    std::thread shortLived([&] { id = UT_CurrentThread(); });
    shortLived.join();
    EXPECT_EQ(UT_SuspendThread(id), 0);
    // rfind with start position 0 can match only at the beginning, so this is a prefix test. The
    // reason that follows the prefix is left open.
    EXPECT_EQ(std::string(UT_ErrorMessage()).rfind(expectedFailure("Suspension", id), 0), 0u)
        << UT_ErrorMessage();
    EXPECT_EQ(UT_ResumeThread(id), 0);
    EXPECT_EQ(std::string(UT_ErrorMessage()).rfind(expectedFailure("Resumption", id), 0), 0u)
        << UT_ErrorMessage();
}

// A thread this library never saw may have ended without trace, so it is never signalled.
TEST(Suspension, ThreadUnknownToTheLibraryIsRefused) {
    std::atomic<bool> stop{false};
    std::thread stranger([&] {
        while (!stop) std::this_thread::sleep_for(milliseconds(1));
    });
    // The stranger makes no library call, so its id comes from native_handle and not from
    // UT_CurrentThread.
    EXPECT_EQ(UT_SuspendThread(stranger.native_handle()), 0);
    EXPECT_NE(std::strstr(UT_ErrorMessage(), "Suspension of thread"), nullptr);
    stop = true;
    stranger.join();
}

// Suspensions aimed at threads in the middle of ending either park them or fail cleanly.
TEST(Suspension, ThreadEndingDuringSuspensionNeverHangsTheSuspender) {
    Watchdog watchdog("suspension of ending threads", 60);
    int parked = 0, failed = 0;
    for (int i = 0; i < 200; ++i) {
        std::atomic<pthread_t> id{0};
        // A lifetime that varies from round to round, so the suspension lands before, during and
        // after the thread's end.
        std::thread brief([&, i] {
            id = UT_CurrentThread();
            // The length repeats every 25 rounds: i = 0 ends at once, i = 24 runs 96000 steps. The
            // volatile counter keeps the empty loop from being optimized away.
            for (volatile int k = 0; k < (i % 25) * 4000; k = k + 1) {
            }
        });
        while (id.load() == 0) std::this_thread::yield();
        if (UT_SuspendThread(id) == 1) {
            ++parked;
            // Without this resume the join below would wait for a parked thread.
            UT_ResumeThread(id);
        } else {
            ++failed;
            EXPECT_EQ(std::string(UT_ErrorMessage()).rfind(expectedFailure("Suspension", id), 0), 0u);
        }
        brief.join();
    }
    // How the rounds split depends on timing, so only the sum is fixed.
    EXPECT_EQ(parked + failed, 200);
}

}  // namespace
