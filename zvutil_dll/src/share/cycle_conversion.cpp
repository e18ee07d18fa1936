#include "cycle_conversion.h"

namespace zvutil {

int64_t cyclesFromNanoseconds(int64_t ns, uint32_t khz) {
    // ns = q·10^6 + r, so ns·khz/10^6 = q·khz + r·khz/10^6 with r·khz below 2^52.
    const int64_t q = ns / 1000000;
    const int64_t r = ns % 1000000;
    return q * (int64_t)khz + r * (int64_t)khz / 1000000;
}

int64_t cyclesFromSeconds(int64_t seconds, uint64_t hz) {
    return seconds * (int64_t)hz;
}

int64_t millisecondsFromTime(int64_t seconds, int64_t microseconds) {
    return seconds * 1000 + microseconds / 1000;
}

}  // namespace zvutil
