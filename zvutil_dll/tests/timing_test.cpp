// Timing on this machine's real clocks and processors. Cases that change process-wide state (the
// once-only check, a forbidden counter) run in death-test children.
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

namespace {

int64_t monotonicNs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

// The child's standard output goes to its standard error, which the death test matches.
void checkAndExit() {
    dup2(2, 1);
    const int32_t timings = UT_GetSupportedTimings();
    fprintf(stderr, "timings %d published %d\n", timings, _zorvak_supported_timings);
    _exit(0);
}

TEST(TimingDeathTest, TheCounterIsReadableOnThisMachine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(checkAndExit(), ::testing::ExitedWithCode(0),
                "CPU tick counter available\\.\ntimings 3 published 3\n");
}

// With user-mode counter reads forbidden, the check must survive its own trapped read, and every
// clock must go on working without the counter (the vDSO's clocks would fault too).
void forbidCounterCheckAndExit() {
    dup2(2, 1);
    if (prctl(PR_SET_TSC, PR_TSC_SIGSEGV, 0, 0, 0) != 0) {
        fprintf(stderr, "prctl refused\n");
        _exit(3);
    }
    const int32_t timings = UT_GetSupportedTimings();
    const uint64_t rate = UT_GetClockRate();
    int64_t before, after, cpu;
    UT_GetElapsedTime(&before);
    for (volatile int i = 0; i < 1000000; ++i) {
    }
    UT_GetElapsedTime(&after);
    UT_GetThreadTime(&cpu, pthread_self());
    const bool wallClock = UT_GetTimeMillisec() > 1600000000000LL && UT_GetTime(nullptr) > 1600000000;
    fprintf(stderr, "timings %d rate %s elapsed %s cpu %s wall %s\n", timings,
            rate >= 1000000 ? "set" : "unset", after > before ? "advances" : "stuck",
            cpu > 0 ? "counted" : "zero", wallClock ? "ok" : "wrong");
    _exit(0);
}

TEST(TimingDeathTest, AForbiddenCounterIsReportedUnavailableAndTheClocksFallBack) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(forbidCounterCheckAndExit(), ::testing::ExitedWithCode(0),
                "CPU tick counter unavailable, using high-resolution time API\\.\n"
                "timings 2 rate set elapsed advances cpu counted wall ok\n");
}

// Concurrent first callers all wait for the one check and get its answer; the line comes out once.
void raceFirstCallersAndExit() {
    FILE* out = tmpfile();
    dup2(fileno(out), 1);
    std::vector<std::thread> callers;
    std::atomic<int> go{0}, agreeing{0};
    for (int i = 0; i < 8; ++i) {
        callers.emplace_back([&] {
            while (go == 0) {
            }
            agreeing += UT_GetSupportedTimings() == 3 && UT_GetClockRate() == _zorvak_clock_speed;
        });
    }
    go = 1;
    for (std::thread& t : callers) t.join();
    rewind(out);
    char line[128];
    int lines = 0;
    while (fgets(line, sizeof line, out)) lines += std::string(line) == "CPU tick counter available.\n";
    fprintf(stderr, "%d agreeing callers, %d availability line\n", agreeing.load(), lines);
    _exit(0);
}

TEST(TimingDeathTest, ConcurrentFirstCallersShareOneCheck) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(raceFirstCallersAndExit(), ::testing::ExitedWithCode(0),
                "8 agreeing callers, 1 availability line\n");
}

TEST(Timing, ClockRateIsTheNominalRateHere) {
    const uint64_t rate = UT_GetClockRate();
    EXPECT_GE(rate, 50000000u) << "this machine reports its clock";
    EXPECT_EQ(rate, UT_cpunormspeed());
    EXPECT_EQ(_zorvak_clock_speed, rate);
    EXPECT_EQ(_zorvak_clock_speed_khz, rate / 1000);
    EXPECT_EQ(UT_GetClockRate(), rate) << "established once";
}

TEST(Timing, ElapsedTimeIsTheMonotonicClockInCycles) {
    const uint64_t khz = UT_GetClockRate() / 1000;
    const int64_t lowNs = monotonicNs();
    int64_t cycles;
    UT_GetElapsedTime(&cycles);
    const int64_t highNs = monotonicNs();
    EXPECT_GE(cycles, (int64_t)((__int128)lowNs * khz / 1000000));
    EXPECT_LE(cycles, (int64_t)((__int128)highNs * khz / 1000000));
}

TEST(Timing, WallClockMillisecondsAgreeWithSeconds) {
    time_t stored = 0;
    const time_t seconds = UT_GetTime(&stored);
    const int64_t ms = UT_GetTimeMillisec();
    EXPECT_EQ(stored, seconds);
    EXPECT_GE(ms / 1000, (int64_t)seconds);
    EXPECT_LE(ms / 1000, (int64_t)seconds + 1);
}

int64_t threadCpuNs() {
    struct timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

// Spins until the calling thread has used this much CPU time, however busy the machine is.
void spinFor(int milliseconds) {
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
    EXPECT_GE(after - before, (int64_t)(30 * khz));
    EXPECT_LE(after - before, (int64_t)(1000 * khz)) << "CPU time, not some other clock";
}

TEST(ThreadTime, ARecordedThreadIsMeasuredFromOutside) {
    const uint64_t khz = UT_GetClockRate() / 1000;
    std::atomic<int> phase{0};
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

// In a fresh child: a pthread_t of this process may be the reused one of a thread recorded earlier.
void askForAStrangersTimeAndExit() {
    UT_GetClockRate();
    std::atomic<bool> done{false};
    std::thread stranger([&] {
        while (!done) std::this_thread::yield();
    });
    int64_t cycles = 99;
    UT_GetThreadTime(&cycles, stranger.native_handle());
    done = true;
    stranger.join();
    fprintf(stderr, "cycles %lld\n", (long long)cycles);
    _exit(0);
}

TEST(ThreadTimeDeathTest, AThreadThatNeverRecordedItsLwpIsZeroWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(askForAStrangersTimeAndExit(), ::testing::ExitedWithCode(0),
                "Error, no usage entry for thread -1\ncycles 0\n");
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
    worker.join();
    testing::internal::CaptureStderr();
    int64_t cycles = 99;
    UT_GetThreadTime(&cycles, ended);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(cycles, 0);
    EXPECT_EQ(messages, "Error, no usage entry for thread " + std::to_string(lwp) + "\n");
}

}  // namespace
