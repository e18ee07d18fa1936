// The scaled forms of tree values: decoding, the rounding of encode, and closeEnough at its edge.
#include "cct_scaling.h"

#include <gtest/gtest.h>

using namespace zvnative;

namespace {

// Checks how times and memory sizes are stored and read back around the point where they no longer
// fit the plain form. Times below 2^47 and sizes below 2^23 are stored as they are; larger ones
// become a flag bit with a count of thousands under it. k47 serves both as the flag for times and
// as the first time too large to store exactly.
constexpr uint64_t k47 = uint64_t(1) << 47;

TEST(CctScaling, DecodeMultipliesFlaggedValuesByAThousand) {
    EXPECT_EQ(decodeTime(k47 | 5), 5000u) << "bit 47 set, low bits 5";
    EXPECT_EQ(decodeTime(5), 5u);
    EXPECT_EQ(decodeTime(k47 - 1), k47 - 1) << "the largest plain time";
    EXPECT_EQ(decodeMemory((1u << 23) | 9000), 9000000u);
    EXPECT_EQ(decodeMemory((1u << 23) - 1), (1u << 23) - 1);
    EXPECT_EQ(decodeMemory(0xFFFFFF), uint64_t(0x7FFFFF) * 1000) << "kept in 64 bits, no wrap";
}

struct EncodeCase {
    uint64_t value;
    uint64_t stored;
};

TEST(CctScaling, EncodeRoundsLargeValuesToThousands) {
    const EncodeCase times[] = {
        {0, 0},
        {k47 - 1, k47 - 1},
        {k47, k47 | ((k47 + 500) / 1000)},
        {k47 + 1234, k47 | ((k47 + 1734) / 1000)},
        {UINT64_MAX, k47 | (k47 - 1)},  // capped at the largest count of thousands
    };
    for (const EncodeCase& c : times) EXPECT_EQ(encodeTime(c.value), c.stored) << c.value;
    // Halves round up: 9000499 plus 500 still divides down to 9000 thousands, while 9000500 plus
    // 500 reaches 9001.
    const EncodeCase memory[] = {
        {(1u << 23) - 1, (1u << 23) - 1},
        {9000000, (1u << 23) | 9000},
        {9000499, (1u << 23) | 9000},
        {9000500, (1u << 23) | 9001},
        {uint64_t(1) << 40, (1u << 23) | ((1u << 23) - 1)},
    };
    for (const EncodeCase& c : memory) EXPECT_EQ(encodeMemory(c.value), c.stored) << c.value;
}

TEST(CctScaling, CloseEnoughAllowsOnlyTheRoundingOfScaledValues) {
    EXPECT_TRUE(closeEnough(k47 + 10, k47 + 509)) << "499 apart above the plain range";
    EXPECT_FALSE(closeEnough(k47 + 10, k47 + 510)) << "500 apart";
    EXPECT_TRUE(closeEnough(k47 + 509, k47 + 10)) << "either order";
    EXPECT_FALSE(closeEnough(uint64_t(100), uint64_t(101))) << "plain values must be equal";
    EXPECT_TRUE(closeEnough(uint64_t(100), uint64_t(100)));
    EXPECT_TRUE(closeEnough(k47 - 1, k47 + 400)) << "one of them beyond the plain range is enough";
    // uint32_t arguments are held to the memory limit of 2^23. Under the limit for times, m23 + 1
    // and m23 + 500 would be plain values and would have to be equal.
    uint32_t m23 = 1u << 23;
    EXPECT_TRUE(closeEnough(m23 + 1, m23 + 500));
    EXPECT_FALSE(closeEnough(m23 + 1, m23 + 501));
    EXPECT_FALSE(closeEnough(uint32_t(7), uint32_t(8)));
}

}  // namespace
