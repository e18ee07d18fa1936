// Timing: the published globals, the once-per-process counter check and clock rate, and the clocks.
// The check and the clock rate each run once under their own mutex and publish with release stores;
// the clock functions read the published rate without a lock.
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "cycle_conversion.h"
#include "processor_info.h"
#include "system_clock.h"
#include "tick_counter_probe.h"
#include "ut_timing.h"

uint64_t _zorvak_clock_speed = 0;
uint32_t _zorvak_clock_speed_khz = 0;
int32_t _zorvak_supported_timings = 0;

namespace {

pthread_mutex_t counterCheckMutex = PTHREAD_MUTEX_INITIALIZER;
int counterKnown = -1;  // counterCheckMutex: -1 not checked, 0 unavailable, 1 available
pthread_mutex_t clockRateMutex = PTHREAD_MUTEX_INITIALIZER;

// Under counterCheckMutex.
bool counterAvailableLocked() {
    if (counterKnown < 0) {
        zvutil::TickCounterProbe probe;
        const bool available = zvutil::runTickCounterCheck(probe, stderr);
        if (!available) zvutil::avoidUserModeCounter();
        fputs(available ? "CPU tick counter available.\n"
                        : "CPU tick counter unavailable, using high-resolution time API.\n",
              stdout);
        fflush(stdout);
        counterKnown = available ? 1 : 0;
    }
    return counterKnown == 1;
}

// Counter cycles over one second of the milliseconds clock.
uint64_t measureClockRate() {
    const int64_t startMs = UT_GetTimeMillisec();
    const uint64_t startCycles = zvutil::readCycleCounter();
    UT_sleep(1);
    const int64_t ms = UT_GetTimeMillisec() - startMs;
    const uint64_t cycles = zvutil::readCycleCounter() - startCycles;
    return ms > 0 ? cycles * 1000 / (uint64_t)ms : 0;
}

int64_t nowCycles(clockid_t clock) {
    int64_t ns = 0;
    if (!zvutil::readClock(clock, &ns)) return 0;
    return zvutil::cyclesFromNanoseconds(ns, __atomic_load_n(&_zorvak_clock_speed_khz, __ATOMIC_ACQUIRE));
}

}  // namespace

int32_t UT_GetSupportedTimings(void) {
    int32_t published = __atomic_load_n(&_zorvak_supported_timings, __ATOMIC_ACQUIRE);
    if (published != 0) return published;
    pthread_mutex_lock(&counterCheckMutex);
    int32_t timings = UT_TIMING_SYSTEM_CLOCK;
    if (counterAvailableLocked()) timings |= UT_TIMING_CYCLE_COUNTER;
    __atomic_store_n(&_zorvak_supported_timings, timings, __ATOMIC_RELEASE);
    pthread_mutex_unlock(&counterCheckMutex);
    return timings;
}

uint64_t UT_cpunormspeed(void) {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        CPU_ZERO(&allowed);
        for (int id = 0; id < zvutil::kProcessorLimit; ++id) CPU_SET(id, &allowed);
    }
    if (zvutil::countUsableProcessors(allowed) == 0) return 1;
    for (int id = 0; id < zvutil::kProcessorLimit; ++id) {
        uint64_t khz = 0;
        bool missing = false;
        int error = 0;
        if (!zvutil::nominalClockKhz(id, &khz, &missing, &error)) {
            fprintf(stderr, "Error reading information for processor %d, %s\n", id, strerror(error));
            return 1;
        }
        if (missing) continue;
        return khz == 0 ? 1 : khz * 1000;
    }
    return 1;
}

uint64_t UT_GetClockRate(void) {
    uint64_t speed = __atomic_load_n(&_zorvak_clock_speed, __ATOMIC_ACQUIRE);
    if (speed != 0) return speed;
    pthread_mutex_lock(&clockRateMutex);
    speed = _zorvak_clock_speed;
    if (speed == 0) {
        // The counter is checked only when a measurement needs it: the nominal rate usually suffices.
        const uint64_t nominal = UT_cpunormspeed();
        const bool readable =
            nominal <= zvutil::kLowestTrustedClockHz && (UT_GetSupportedTimings() & UT_TIMING_CYCLE_COUNTER);
        speed = zvutil::chooseClockRate(nominal, readable, measureClockRate);
        __atomic_store_n(&_zorvak_clock_speed_khz, (uint32_t)(speed / 1000), __ATOMIC_RELEASE);
        __atomic_store_n(&_zorvak_clock_speed, speed, __ATOMIC_RELEASE);
    }
    pthread_mutex_unlock(&clockRateMutex);
    return speed;
}

void UT_GetElapsedTime(int64_t* out) {
    *out = nowCycles(CLOCK_MONOTONIC);
}

void UT_GetThreadTime(int64_t* out, UT_ThreadId thread) {
    *out = 0;
    if (pthread_equal(thread, pthread_self())) {
        *out = nowCycles(CLOCK_THREAD_CPUTIME_ID);
        return;
    }
    // Only a thread that recorded its LWP is known to be one of ours; its LWP must still be alive,
    // since the clock of an ended pthread_t would be undefined.
    const int32_t lwp = getThreadLWPid(thread);
    clockid_t clock;
    int64_t ns;
    if (lwp < 0 || syscall(SYS_tgkill, getpid(), lwp, 0) != 0 || pthread_getcpuclockid(thread, &clock) != 0 ||
        !zvutil::readClock(clock, &ns)) {
        fprintf(stderr, "Error, no usage entry for thread %d\n", lwp);
        return;
    }
    *out = zvutil::cyclesFromNanoseconds(ns, __atomic_load_n(&_zorvak_clock_speed_khz, __ATOMIC_ACQUIRE));
}

int64_t UT_GetTimeMillisec(void) {
    struct timespec ts = {};
    zvutil::readClock(CLOCK_REALTIME, &ts);
    return zvutil::millisecondsFromTime(ts.tv_sec, ts.tv_nsec / 1000);
}

time_t UT_GetTime(time_t* t) {
    struct timespec ts = {};
    zvutil::readClock(CLOCK_REALTIME, &ts);
    if (t != nullptr) *t = ts.tv_sec;
    return ts.tv_sec;
}

void UT_sleep(int seconds) {
    if (seconds <= 0) return;
    struct timespec left = {seconds, 0};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
