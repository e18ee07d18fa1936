/* Timing: every profiling time is a signed 64-bit count of processor cycles. The library decides
   once per process whether the cycle counter (the time-stamp counter) is readable from user mode on
   every processor it may run on, and publishes that answer and the clock rate in the globals below;
   each is written once, under the library's own mutex, and never changes afterwards. All functions
   may be called from any thread. */
#ifndef UT_TIMING_H
#define UT_TIMING_H

#include <setjmp.h>
#include <stdint.h>
#include <time.h>

#include "ut_thread.h"
#include "zvutil_export.h"

ZVUTIL_BEGIN_DECLS

/* Bits of _zorvak_supported_timings. */
#define UT_TIMING_CYCLE_COUNTER 1 /* the cycle counter is readable from user mode everywhere */
#define UT_TIMING_SYSTEM_CLOCK 2  /* always set */

/* Processor clock in Hz, and in kHz (truncated); 0 until UT_GetClockRate has run. */
ZVUTIL_EXPORT extern uint64_t _zorvak_clock_speed;
ZVUTIL_EXPORT extern uint32_t _zorvak_clock_speed_khz;
/* 0 until UT_GetSupportedTimings has run; then the bits above. */
ZVUTIL_EXPORT extern int32_t _zorvak_supported_timings;
/* The resume point of a trapped counter read during the check. */
ZVUTIL_EXPORT extern sigjmp_buf beforeGetTicks;

/* Runs the counter check on the first call (printing "CPU tick counter available." or "CPU tick
   counter unavailable, using high-resolution time API." on standard output); concurrent first
   callers all get the final value. */
ZVUTIL_EXPORT int32_t UT_GetSupportedTimings(void);
/* Establishes the clock rate on the first call and returns it in Hz. A process calls this (or
   UT_GetComputerInfo) before it asks for cycle times: until then every cycle time is 0. */
ZVUTIL_EXPORT uint64_t UT_GetClockRate(void);
/* The nominal clock in Hz of the first processor that reports one; 1 when none does. */
ZVUTIL_EXPORT uint64_t UT_cpunormspeed(void);

/* The monotonic clock, in cycles since an arbitrary origin. */
ZVUTIL_EXPORT void UT_GetElapsedTime(int64_t* out);
/* CPU time (user and system) the thread has used, in cycles; 0 with a message on standard error for
   a thread that never recorded its LWP (UT_PlatformThreadInit) or has ended. */
ZVUTIL_EXPORT void UT_GetThreadTime(int64_t* out, UT_ThreadId thread);
/* Wall-clock milliseconds since the epoch. */
ZVUTIL_EXPORT int64_t UT_GetTimeMillisec(void);
/* Wall-clock seconds since the epoch, also stored through t when t is not null. */
ZVUTIL_EXPORT time_t UT_GetTime(time_t* t);
ZVUTIL_EXPORT void UT_sleep(int seconds);

ZVUTIL_END_DECLS

#endif
