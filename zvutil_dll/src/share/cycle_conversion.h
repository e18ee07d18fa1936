// Conversions of clock readings to cycles and milliseconds, and the choice of the clock rate. Pure
// functions: the platform's clocks and processor queries are the caller's.
#ifndef ZVUTIL_CYCLE_CONVERSION_H
#define ZVUTIL_CYCLE_CONVERSION_H

#include <stdint.h>

namespace zvutil {

// ns × kHz / 1,000,000, truncated. Exact for every ns and kHz: the product of the two (a monotonic
// reading after an hour's uptime already overflows 64 bits) is never formed whole.
int64_t cyclesFromNanoseconds(int64_t ns, uint32_t khz);
int64_t cyclesFromSeconds(int64_t seconds, uint64_t hz);
int64_t millisecondsFromTime(int64_t seconds, int64_t microseconds);

// Below this nominal rate the counter is measured, when it can be read.
constexpr uint64_t kLowestTrustedClockHz = 49999999;
// The rate when nothing better is known.
constexpr uint64_t kFallbackClockHz = 1000000;

// The clock rate from the nominal one: measured (measure() in Hz) when the nominal rate is too low to
// trust and the counter can be read; never below kFallbackClockHz.
template <typename Measure>
uint64_t chooseClockRate(uint64_t nominalHz, bool counterReadable, Measure measure) {
    uint64_t speed = nominalHz;
    if (speed <= kLowestTrustedClockHz && counterReadable) speed = measure();
    if (speed < kFallbackClockHz) speed = kFallbackClockHz;
    return speed;
}

}  // namespace zvutil

#endif
