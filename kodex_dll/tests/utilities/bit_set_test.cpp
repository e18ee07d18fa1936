// JB_BitSet: sizes in whole bytes, bit layout, checked access, enumeration of set bits.
#include <gtest/gtest.h>

#include <vector>

#include "JB_BitSet.h"
#include "recovery_test_support.h"

namespace {

// Pins how JB_BitSet rounds its size, orders its bits and reacts to an index past its end. The
// tests size a set first, then clear it before touching bits. The limit that access is checked
// against is the rounded size, not the one asked for.
TEST(BitSet, SizeIsRoundedUpToWholeBytes) {
    struct Case {
        uint32_t asked;
        uint32_t size;
    };
    const Case cases[] = {{1, 8}, {8, 8}, {9, 16}, {17, 24}, {0, 0}};
    for (const Case& c : cases) {
        JB_BitSet s;
        s.setSize(c.asked);
        EXPECT_EQ(s.getSize(), c.size) << c.asked;
    }
    JB_BitSet s;
    s.setSize(40);
    s.setSize(9);
    EXPECT_EQ(s.getSize(), 40u) << "the storage only grows, so the size may exceed the request";
}

TEST(BitSet, BitIIsBitIMod8OfByteIDiv8) {
    JB_BitSet s;
    s.setSize(24);
    s.clear();
    s.set(0);
    // Bit 10 is bit 2 of byte 1; its neighbours 9 and 11 must stay unset.
    s.set(10);
    s.set(23);
    EXPECT_TRUE(s.get(0));
    EXPECT_TRUE(s.get(10));
    EXPECT_FALSE(s.get(9));
    EXPECT_FALSE(s.get(11));
    JB_BitSet::Enumeration* en = s.getEnumeration();
    std::vector<long> bits;
    // Index 0 is a valid bit, so only a negative result ends the loop.
    for (long b = en->nextBit(); b >= 0; b = en->nextBit()) bits.push_back(b);
    EXPECT_EQ(bits, (std::vector<long>{0, 10, 23}));
    en->setToStart();
    EXPECT_EQ(en->nextElement(), reinterpret_cast<void*>(1)) << "elements are index + 1 so bit 0 is not null";
    s.clear();
    EXPECT_FALSE(s.get(10));
}

TEST(BitSet, AccessPastTheSizeFails) {
    JB_BitSet s;
    // 17 rounds up to 24, so 23 is still accepted and 24 is the first index refused.
    s.setSize(17);
    s.clear();
    EXPECT_FALSE(kodex_test::failsCheck([&] { s.set(23); }));
    EXPECT_TRUE(kodex_test::failsCheck([&] { s.set(24); }));
    testing::internal::CaptureStderr();
    // No recovery point is armed here, so get returns false and leaves a record, which takeFailure
    // reads and removes.
    EXPECT_FALSE(s.get(24));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(kodex_test::takeFailure(), "index < getSize()");
}

}  // namespace
