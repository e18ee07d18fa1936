// The system clocks behind every time value. Normally read through the vDSO; once the counter
// check has found user-mode counter reads forbidden, through the system call itself, since the
// vDSO's own time-stamp counter read would then fault. Thread-safe.
#ifndef ZVUTIL_SYSTEM_CLOCK_H
#define ZVUTIL_SYSTEM_CLOCK_H

#include <stdint.h>
#include <time.h>

namespace zvutil {

// Nanoseconds of clock (CLOCK_MONOTONIC, CLOCK_REALTIME, a thread's CPU clock, ...); false when
// the clock cannot be read.
bool readClock(clockid_t clock, int64_t* ns);
bool readClock(clockid_t clock, struct timespec* ts);
// Called by the counter check when user-mode counter reads trap.
void avoidUserModeCounter();

}  // namespace zvutil

#endif
