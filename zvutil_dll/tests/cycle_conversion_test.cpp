// The conversions to cycles and milliseconds and the choice of the clock rate (compiled in from
// src/share: the library keeps them hidden).
#include "cycle_conversion.h"

#include <gtest/gtest.h>

namespace {

using zvutil::chooseClockRate;
using zvutil::cyclesFromNanoseconds;

TEST(CycleConversion, TheDocumentedExamples) {
    EXPECT_EQ(cyclesFromNanoseconds(1500000, 1000), 1500) << "1.5 ms at 1 MHz";
    EXPECT_EQ(zvutil::cyclesFromSeconds(2, 1000000), 2000000);
    EXPECT_EQ(cyclesFromNanoseconds(1500000, 0), 0) << "no rate yet, no cycles";
    EXPECT_EQ(zvutil::millisecondsFromTime(12, 345678), 12345);
}

// The whole product of a monotonic reading and a GHz rate does not fit 64 bits after about an hour;
// the conversion must still give the exact truncated quotient.
TEST(CycleConversion, ExactFarBeyondWhereTheProductOverflows) {
    const int64_t readings[] = {
        0, 999999, 1000000, 3600LL * 1000000000, 86400LL * 365 * 1000000000, INT64_MAX / 4096};
    const uint32_t rates[] = {1, 1000, 2596122, 5000000, UINT32_MAX};
    for (int64_t ns : readings) {
        for (uint32_t khz : rates) {
            const __int128 exact = (__int128)ns * khz / 1000000;
            if (exact > INT64_MAX) continue;
            EXPECT_EQ(cyclesFromNanoseconds(ns, khz), (int64_t)exact) << ns << " ns at " << khz << " kHz";
        }
    }
}

TEST(ClockRate, NominalRateAboveFiftyMegahertzIsUsedAsIs) {
    int measured = 0;
    auto measure = [&] { return (uint64_t)++measured; };
    EXPECT_EQ(chooseClockRate(400000000, true, measure), 400000000u);
    EXPECT_EQ(measured, 0) << "no measurement for a trusted nominal rate";
}

TEST(ClockRate, LowNominalRateIsMeasuredWhenTheCounterCanBeRead) {
    auto measure = [] { return (uint64_t)2596000000; };
    EXPECT_EQ(chooseClockRate(1, true, measure), 2596000000u) << "a processor reporting 0 MHz";
    EXPECT_EQ(chooseClockRate(49999999, true, measure), 2596000000u);
    EXPECT_EQ(chooseClockRate(50000000, true, measure), 50000000u);
}

TEST(ClockRate, WithoutTheCounterALowRateBecomesOneMegahertz) {
    auto measure = []() -> uint64_t {
        ADD_FAILURE() << "the counter cannot be read";
        return 0;
    };
    EXPECT_EQ(chooseClockRate(1, false, measure), 1000000u);
    EXPECT_EQ(chooseClockRate(999999, false, measure), 1000000u);
    EXPECT_EQ(chooseClockRate(1000000, false, measure), 1000000u);
    EXPECT_EQ(chooseClockRate(20000000, false, measure), 20000000u);
    EXPECT_EQ(chooseClockRate(1, true, [] { return (uint64_t)5; }), 1000000u) << "a failed measurement";
}

}  // namespace
