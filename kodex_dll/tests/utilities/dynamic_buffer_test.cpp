// JB_DynamicBuffer: growing with and without keeping the bytes, trimming, checked byte access.
#include <gtest/gtest.h>

#include "JB_DynamicBuffer.h"
#include "recovery_test_support.h"

namespace {

TEST(DynamicBuffer, SetCapacityOnAnEmptyBufferGivesTheAskedSize) {
    JB_DynamicBuffer b;
    EXPECT_EQ(b.getBuffer(), nullptr);
    b.setCapacity(12);
    EXPECT_EQ(b.getSize(), 12u);
    ASSERT_NE(b.getBuffer(), nullptr);
    b.setByte(11, 7);
    EXPECT_EQ(b.getByte(11), 7);
    // The pointer is kept to show that a smaller request neither shrinks nor reallocates; a
    // caller's pointer survives it.
    unsigned char* storage = b.getBuffer();
    b.setCapacity(5);
    EXPECT_EQ(b.getSize(), 12u) << "capacity never shrinks through setCapacity";
    EXPECT_EQ(b.getBuffer(), storage);
}

TEST(DynamicBuffer, EnsureCapacityKeepsTheBytesAndZeroesTheNewOnes) {
    JB_DynamicBuffer b;
    b.ensureCapacity(4);
    for (uint32_t i = 0; i < 4; ++i) b.setByte(i, static_cast<unsigned char>(0xA0 + i));
    // Growing from 4 to 8 must carry over A0 to A3, and offsets 4 to 7 must read 0 without having
    // been set.
    b.ensureCapacity(8);
    ASSERT_EQ(b.getSize(), 8u);
    const unsigned char want[] = {0xA0, 0xA1, 0xA2, 0xA3, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(b.getByte(i), want[i]) << i;
}

TEST(DynamicBuffer, TrimToSizeKeepsThePrefix) {
    JB_DynamicBuffer b;
    b.ensureCapacity(6);
    for (uint32_t i = 0; i < 6; ++i) b.setByte(i, static_cast<unsigned char>(i + 1));
    // Trimming to more than the current size changes nothing: 9 asked, 6 kept.
    b.trimToSize(9);
    EXPECT_EQ(b.getSize(), 6u);
    b.trimToSize(2);
    ASSERT_EQ(b.getSize(), 2u);
    EXPECT_EQ(b.getByte(0), 1);
    EXPECT_EQ(b.getByte(1), 2);
}

TEST(DynamicBuffer, AccessPastTheSizeFails) {
    JB_DynamicBuffer b;
    b.setCapacity(3);
    testing::internal::CaptureStderr();
    // Size 3 allows indexes 0 to 2. Outside failsCheck a bad read returns 0 and a bad write
    // returns normally, and each leaves its own record, which is why takeFailure is called twice
    // below.
    EXPECT_EQ(b.getByte(3), 0);
    b.setByte(3, 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(kodex_test::takeFailure(), "index < getSize()");
    EXPECT_EQ(kodex_test::takeFailure(), "index < getSize()");
    EXPECT_TRUE(kodex_test::failsCheck([&] { b.getByte(100); }));
    EXPECT_FALSE(kodex_test::failsCheck([&] { b.getByte(2); }));
}

}  // namespace
