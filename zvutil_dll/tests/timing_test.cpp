// Timing on this machine's real clocks and processors. Cases that change process-wide state (the
// once-only check, a forbidden counter) run in child processes.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ut_thread.h"
#include "ut_timing.h"
#include "zv_test/child_process.h"

namespace {

// Checks the timing library's counter probe, clock rate, elapsed time, wall clock and per-thread
// CPU time against what the kernel clocks report. The probe's answer and the rate are process-wide
// and settled on first use, so tests that look at the probe's printed line do so through a child's
// output, while the rest share this process's rate. Elapsed and thread times come back in cycles.
// The tests therefore turn nanoseconds or milliseconds into cycles with the rate in kHz before
// comparing.
int64_t monotonicNs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

TEST(TimingChild, TheCounterIsReadableOnThisMachine) {
    zv_test::ChildResult r = zv_test::runInChild([] {
        const int32_t timings = UT_GetSupportedTimings();
        CHILD_CHECK(timings == 3);
        CHILD_CHECK(_zorvak_supported_timings == 3);
        return 0;
    });
    zv_test::expectClean(r);
    EXPECT_EQ(r.out, "CPU tick counter available.\n");
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerRuntime = true;
#elif defined(__has_feature)
// Kept in its own branch because a preprocessor without __has_feature could not parse this
// expression.
constexpr bool kSanitizerRuntime = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool kSanitizerRuntime = false;
#endif

// With user-mode counter reads forbidden, the check must survive its own trapped read, and every
// clock must go on working without the counter (the vDSO's clocks would fault too).
TEST(TimingChild, AForbiddenCounterIsReportedUnavailableAndTheClocksFallBack) {
    if (kSanitizerRuntime) GTEST_SKIP() << "sanitizer allocators read the vDSO clock themselves";
    zv_test::ChildResult r = zv_test::runInChild([] {
        // Must come before the first timing call: the check runs once per process, so a later ban
        // would leave its earlier answer in place.
        CHILD_CHECK(prctl(PR_SET_TSC, PR_TSC_SIGSEGV, 0, 0, 0) == 0);
        // The result is 3 when the counter can be read and 2 when it cannot.
        CHILD_CHECK(UT_GetSupportedTimings() == 2);
        CHILD_CHECK(UT_GetClockRate() >= 1000000);
        int64_t before, after, cpu;
        UT_GetElapsedTime(&before);
        // The volatile index keeps the compiler from dropping the empty loop, so time really
        // passes and the strict comparison below can hold.
        for (volatile int i = 0; i < 1000000; ++i) {
        }
        UT_GetElapsedTime(&after);
        CHILD_CHECK(after > before);
        UT_GetThreadTime(&cpu, pthread_self());
        CHILD_CHECK(cpu > 0);
        // A value in seconds, about a thousand times smaller, would fail this bound, so it also
        // checks the unit.
        CHILD_CHECK(UT_GetTimeMillisec() > 1600000000000LL);
        CHILD_CHECK(UT_GetTime(nullptr) > 1600000000);
        return 0;
    });
    zv_test::expectClean(r);
    EXPECT_EQ(r.out, "CPU tick counter unavailable, using high-resolution time API.\n");
}

// Concurrent first callers all wait for the one check and get its answer; the line comes out once.
TEST(TimingChild, ConcurrentFirstCallersShareOneCheck) {
    zv_test::ChildResult r = zv_test::runInChild([] {
        std::vector<std::thread> callers;
        // Callers spin on go until all eight are started, which makes their first calls likely to
        // overlap.
        std::atomic<int> go{0}, agreeing{0};
        for (int i = 0; i < 8; ++i) {
            callers.emplace_back([&] {
                while (go == 0) {
                }
                // Adds 1 only when both comparisons hold, so a total of 8 means every thread saw
                // the same answer.
                agreeing += UT_GetSupportedTimings() == 3 && UT_GetClockRate() == _zorvak_clock_speed;
            });
        }
        go = 1;
        for (std::thread& t : callers) t.join();
        CHILD_CHECK(agreeing == 8);
        return 0;
    });
    zv_test::expectClean(r);
    EXPECT_EQ(r.out, "CPU tick counter available.\n");
}

TEST(Timing, ClockRateIsTheNominalRateHere) {
    const uint64_t rate = UT_GetClockRate();
    EXPECT_GE(rate, 50000000u) << "this machine reports its clock";
    EXPECT_EQ(rate, UT_cpunormspeed());
    EXPECT_EQ(_zorvak_clock_speed, rate);
    // Integer division drops the remainder: 2999999999 Hz gives 2999999 kHz.
    EXPECT_EQ(_zorvak_clock_speed_khz, rate / 1000);
    EXPECT_EQ(UT_GetClockRate(), rate) << "established once";
}

TEST(Timing, ElapsedTimeIsTheMonotonicClockInCycles) {
    const uint64_t khz = UT_GetClockRate() / 1000;
    // Readings taken just before and just after the call bracket it, so the test needs no
    // tolerance for scheduling delays.
    const int64_t lowNs = monotonicNs();
    int64_t cycles;
    UT_GetElapsedTime(&cycles);
    const int64_t highNs = monotonicNs();
    // Cycles are ns * kHz / 1000000: one second at 3000000 kHz gives 3000000000. The product needs
    // 128 bits, since at that rate it would overflow int64_t after about 51 minutes of monotonic
    // time.
    EXPECT_GE(cycles, (int64_t)((__int128)lowNs * khz / 1000000));
    EXPECT_LE(cycles, (int64_t)((__int128)highNs * khz / 1000000));
}

TEST(Timing, WallClockMillisecondsAgreeWithSeconds) {
    time_t stored = 0;
    const time_t seconds = UT_GetTime(&stored);
    const int64_t ms = UT_GetTimeMillisec();
    EXPECT_EQ(stored, seconds);
    EXPECT_GE(ms / 1000, (int64_t)seconds);
    // The second may turn between the two calls: 100 followed by 101000 ms is still correct.
    EXPECT_LE(ms / 1000, (int64_t)seconds + 1);
}

int64_t threadCpuNs() {
    struct timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

// Spins until the calling thread has used this much CPU time, however busy the machine is.
void spinFor(int milliseconds) {
    // The LL suffix makes the product 64-bit; in int it would overflow above 2147 ms.
    const int64_t end = threadCpuNs() + milliseconds * 1000000LL;
    while (threadCpuNs() < end) {
    }
}

TEST(ThreadTime, OwnThreadCountsItsCpuTime) {
    const uint64_t khz = UT_GetClockRate() / 1000;
    int64_t before, after;
    UT_GetThreadTime(&before, pthread_self());
    spinFor(30);
    UT_GetThreadTime(&after, pthread_self());
    // A rate in kHz is also cycles per millisecond, so 30 * khz is the 30 ms just spun.
    EXPECT_GE(after - before, (int64_t)(30 * khz));
    EXPECT_LE(after - before, (int64_t)(1000 * khz)) << "CPU time, not some other clock";
}

TEST(ThreadTime, ARecordedThreadIsMeasuredFromOutside) {
    const uint64_t khz = UT_GetClockRate() / 1000;
    std::atomic<int> phase{0};
    // Phase 1 says the CPU time has been used, and phase 2 lets the worker exit. Between them it
    // stays alive, so its handle is valid while it is measured.
    std::thread worker([&] {
        UT_PlatformThreadInit();
        spinFor(30);
        phase = 1;
        while (phase != 2) std::this_thread::yield();
    });
    while (phase != 1) std::this_thread::yield();
    int64_t cycles = 0;
    UT_GetThreadTime(&cycles, worker.native_handle());
    phase = 2;
    worker.join();
    EXPECT_GE(cycles, (int64_t)(30 * khz));
}

// The stranger runs on a stack of its own: glibc's pthread_t is an address on the thread's stack, so a
// reused stack could carry the identity of a thread recorded by an earlier test.
alignas(64) unsigned char strangerStack[2 * 1024 * 1024];  // room for a sanitizer's needs too

// Keeps the stranger alive, and its handle valid, until the test has taken its measurement.
void* waitForDone(void* done) {
    while (!static_cast<std::atomic<bool>*>(done)->load()) std::this_thread::yield();
    return nullptr;
}

TEST(ThreadTime, AThreadThatNeverRecordedItsLwpIsZeroWithAMessage) {
    // Settles the rate first, so nothing the first-time check might print lands in the captured
    // text.
    UT_GetClockRate();
    std::atomic<bool> done{false};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, strangerStack, sizeof strangerStack);
    pthread_t stranger;
    ASSERT_EQ(pthread_create(&stranger, &attributes, waitForDone, &done), 0);
    pthread_attr_destroy(&attributes);
    testing::internal::CaptureStderr();
    // A nonzero start shows that the call itself writes the zero.
    int64_t cycles = 99;
    UT_GetThreadTime(&cycles, stranger);
    const std::string messages = testing::internal::GetCapturedStderr();
    // Must precede the join, or the stranger would never return.
    done = true;
    pthread_join(stranger, nullptr);
    EXPECT_EQ(cycles, 0);
    // With no UT_PlatformThreadInit call in the stranger, the message carries -1 in place of a
    // thread id.
    EXPECT_EQ(messages, "Error, no usage entry for thread -1\n");
}

TEST(ThreadTime, AnEndedThreadIsZeroWithItsLwpInTheMessage) {
    UT_GetClockRate();
    pthread_t ended;
    int lwp = 0;
    std::thread worker([&] {
        UT_PlatformThreadInit();
        ended = pthread_self();
        lwp = (int)syscall(SYS_gettid);
    });
    // The join also makes the worker's writes to ended and lwp visible here.
    worker.join();
    testing::internal::CaptureStderr();
    int64_t cycles = 99;
    UT_GetThreadTime(&cycles, ended);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(cycles, 0);
    EXPECT_EQ(messages, "Error, no usage entry for thread " + std::to_string(lwp) + "\n");
}

}  // namespace
