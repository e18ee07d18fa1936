/*
 * Both overloads end in the timespec one, which chooses between the C library and the raw system
 * call by a single process-wide flag. The flag is only ever set, so the switch is one-way.
 */
#include "system_clock.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace zvutil {
namespace {

int useSystemCall = 0;  // atomic

}  // namespace

bool readClock(clockid_t clock, struct timespec* ts) {
    if (__atomic_load_n(&useSystemCall, __ATOMIC_RELAXED)) return syscall(SYS_clock_gettime, clock, ts) == 0;
    return clock_gettime(clock, ts) == 0;
}

bool readClock(clockid_t clock, int64_t* ns) {
    struct timespec ts;
    if (!readClock(clock, &ts)) return false;
    *ns = (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
    return true;
}

void avoidUserModeCounter() {
    __atomic_store_n(&useSystemCall, 1, __ATOMIC_RELAXED);
}

}  // namespace zvutil
