/*
 * Checks the byte-order readers on one odd-addressed byte pattern, then the in-place word swapper
 * on a short array. Alternate bytes have their top bit set, so a slip in sign handling shows up as
 * clearly as a wrong order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ut_endian.h"

namespace {

TEST(Endian, ThisMachineIsLittleEndian) {
    EXPECT_EQ(UT_GetEndian(), 1);
    const uint32_t magic = 0xCABE6DFE;
    EXPECT_EQ(UT_GetFirstByte(&magic), 0xFE);
}

// Every primitive reads at an odd address, both as stored and swapped.
TEST(Endian, ReadsAtAnyAddressInEitherOrder) {
    const unsigned char bytes[] = {0x00, 0x81, 0x02, 0x83, 0x04, 0x85, 0x06, 0x87, 0x08};
    const unsigned char* p = bytes + 1;
    EXPECT_EQ(UT_ConvertU1(p), 0x81);
    EXPECT_EQ(UT_ConvertChar(p), (int8_t)0x81);
    EXPECT_EQ(UT_ConvertU2(p, 0), 0x0281);
    EXPECT_EQ(UT_ConvertU2(p, 1), 0x8102);
    EXPECT_EQ(UT_ConvertShort(p, 1), (int16_t)0x8102);
    EXPECT_EQ(UT_ConvertU4(p, 0), 0x04830281u);
    EXPECT_EQ(UT_ConvertU4(p, 1), 0x81028304u);
    EXPECT_EQ(UT_ConvertID(p), 0x04830281u) << "identifiers are never swapped";
    EXPECT_EQ(UT_ConvertU8(p, 0), 0x0887068504830281ull);
    EXPECT_EQ(UT_ConvertU8(p, 1), 0x8102830485068708ull) << "a swapped value is its bytes reversed";
}

TEST(Endian, SwapsWholeWordsInPlaceAndLeavesAPartialOne) {
    // The swap starts at offset 1, so the words are misaligned and 0xAA guards the byte before
    // them. Ten bytes hold two whole words; the leftover 9 and 10 must stay put.
    std::vector<unsigned char> bytes = {0xAA, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    UT_SwapU4Words(bytes.data() + 1, 10);
    const std::vector<unsigned char> expected = {0xAA, 4, 3, 2, 1, 8, 7, 6, 5, 9, 10};
    EXPECT_EQ(bytes, expected);
}

}  // namespace
