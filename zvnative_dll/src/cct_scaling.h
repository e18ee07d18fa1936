// The scaled number forms of call-context tree nodes: 48-bit times and 24-bit memory amounts whose top
// bit says "thousands", and closeEnough, which tells whether two values differ only by that rounding.
// Memory is decoded into 64 bits here: a scaled amount reaches 8.4e9, and sums of them are formed
// before encoding, so nothing wraps on the way back into the tree. Pure functions.
#ifndef ZVNATIVE_CCT_SCALING_H
#define ZVNATIVE_CCT_SCALING_H

#include <stdint.h>

#include "cct_layout.h"

namespace zvnative {

inline uint64_t decodeTime(uint64_t stored) {
    uint64_t value = stored & cct::kTimeLargestPlain;
    return (stored & cct::kTimeScaled) != 0 ? value * 1000 : value;
}

inline uint64_t decodeMemory(uint32_t stored) {
    uint64_t value = stored & cct::kMemoryLargestPlain;
    return (stored & cct::kMemoryScaled) != 0 ? value * 1000 : value;
}

// (v + 500) / 1000, without overflowing near 2^64.
inline uint64_t thousandsRounded(uint64_t v) {
    return v / 1000 + (v % 1000 >= 500 ? 1 : 0);
}

inline uint64_t encodeTime(uint64_t value) {
    if (value <= cct::kTimeLargestPlain) return value;
    uint64_t thousands = thousandsRounded(value);
    if (thousands > cct::kTimeLargestPlain) thousands = cct::kTimeLargestPlain;
    return thousands | cct::kTimeScaled;
}

inline uint32_t encodeMemory(uint64_t value) {
    if (value <= cct::kMemoryLargestPlain) return static_cast<uint32_t>(value);
    uint64_t thousands = thousandsRounded(value);
    if (thousands > cct::kMemoryLargestPlain) thousands = cct::kMemoryLargestPlain;
    return static_cast<uint32_t>(thousands) | cct::kMemoryScaled;
}

inline uint64_t saturatingAdd(uint64_t a, uint64_t b) {
    uint64_t sum = a + b;
    return sum < a ? UINT64_MAX : sum;
}

// Equal, or apart by at most 499 when one of them is beyond the plain range (so it was rounded).
inline bool closeEnoughAbove(uint64_t a, uint64_t b, uint64_t largestPlain) {
    if (a == b) return true;
    if (a <= largestPlain && b <= largestPlain) return false;
    return (a > b ? a - b : b - a) <= 499;
}

inline bool closeEnough(uint64_t a, uint64_t b) {
    return closeEnoughAbove(a, b, cct::kTimeLargestPlain);
}

inline bool closeEnough(uint32_t a, uint32_t b) {
    return closeEnoughAbove(a, b, cct::kMemoryLargestPlain);
}

inline bool closeEnoughMemory(uint64_t a, uint64_t b) {
    return closeEnoughAbove(a, b, cct::kMemoryLargestPlain);
}

}  // namespace zvnative

#endif
