// The record-body writers: bytes, lengths, and refusals that leave the cursor where it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ut_records.h"
#include "ut_timing.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Pins down the exact bytes of the record bodies, so that a change of format shows even if reader
// and writer change together. Each writer takes the address of a cursor, appends one body and
// advances the cursor; the matching length functions say how much room to provide. When a value
// does not fit its field, the writer returns 0 and leaves both cursor and buffer alone.
TEST(SnapWriters, AClearTimeOfZeroIsWrittenAsTheStartTime) {
    unsigned char out[32];
    unsigned char* cursor = out;
    ASSERT_EQ(UT_SnapWriteTimes(&cursor, 5, 0, 9), 1);
    EXPECT_EQ(Bytes(out, cursor), Bytes({5, 0, 0, 0, 5, 0, 0, 0, 9, 0, 0, 0}));
    cursor = out;
    // A time beyond 31 bits takes eight bytes, so three of them give 24.
    UT_SnapWriteTimes(&cursor, INT64_MAX, INT64_MAX, INT64_MAX);
    EXPECT_EQ(cursor - out, 24) << "the most the times take";
}

TEST(SnapWriters, EachBodyIsItsFieldsAndFitsItsLength) {
    unsigned char out[128];
    unsigned char* cursor = out;
    ASSERT_EQ(UT_SnapWriteClass(&cursor, 0x1234, 2147483648LL, "C", "src", 300), 1);
    // 2147483648 goes out as its high half, 0 with the top bit set as a mark, then its low half.
    // 300 is 0x12C and becomes 0x81, 0x2C: high byte first, with the same kind of mark.
    EXPECT_EQ(Bytes(out, cursor), Bytes({0x34, 0x12, 0, 0, 0,   0x80, 0,   0, 0, 0x80, 1,
                                         0,    'C',  3, 0, 's', 'r',  'c', 0, 0, 0x81, 0x2C}));
    EXPECT_LE(cursor - out, (long)UT_SnapGetWriteClassLength("C", "src"));
    // The length allows four bytes for the extra word. Here that word is 0 and takes two, so the
    // body is 22 bytes long.
    EXPECT_EQ(UT_SnapGetWriteClassLength("C", "src"), 24u);

    cursor = out;
    ASSERT_EQ(UT_SnapWriteMethod(&cursor, 70000, 7, "m", "()V"), 1);
    // 70000 is 0x11170. The upper half 1 is marked to 0x8001 and stored as 01 80, then the lower
    // half 0x1170 as 70 11.
    EXPECT_EQ(Bytes(out, cursor), Bytes({0x01, 0x80, 0x70, 0x11, 7, 0, 1, 0, 'm', 3, 0, '(', ')', 'V'}));
    EXPECT_EQ(cursor - out, (long)UT_SnapGetWriteMethodLength("m", "()V"));

    cursor = out;
    ASSERT_EQ(UT_SnapWriteMethodLines(&cursor, 32768, 200, 70000), 1);
    EXPECT_EQ(Bytes(out, cursor), Bytes({0x00, 0x80, 0x00, 0x80, 0x80, 0xC8, 0x01, 0x80, 0x70, 0x11}));
    EXPECT_EQ(cursor - out, (long)UT_SnapGetWriteMethodLinesLength());

    cursor = out;
    // The clock is read before and after the write, as the exact time in the notice cannot be
    // known.
    const int64_t before = UT_GetTimeMillisec();
    ASSERT_EQ(UT_SnapWriteSnapshotBroad(&cursor, "snap", 3), 1);
    EXPECT_EQ(Bytes(out, out + 7), Bytes({4, 0, 's', 'n', 'a', 'p', 3}));
    int n;
    const int64_t written = UT_ConvertJTime(out + 7, UT_RECORD_SWAP, &n);
    EXPECT_GE(written, before) << "the notice carries the time of writing";
    EXPECT_LE(written, UT_GetTimeMillisec());
    EXPECT_EQ(cursor - out, (long)UT_SnapGetWriteSnapshotBroadLength("snap"));
}

TEST(SnapWriters, AValueThatDoesNotFitItsFieldWritesNothing) {
    unsigned char out[64] = {};
    unsigned char* cursor = out;
    EXPECT_EQ(UT_SnapWriteClass(&cursor, 70000, 0, "C", "s", 1), 0) << "class ids are 16 bits";
    // 32600 would fit 15 bits and is refused all the same; likewise 0x7FFF1234 below is a positive
    // int. The limits are lower than the field widths suggest.
    EXPECT_EQ(UT_SnapWriteClass(&cursor, 1, 0, "C", "s", 32600), 0);
    EXPECT_EQ(UT_SnapWriteMethod(&cursor, -5, 1, "m", "()V"), 0);
    EXPECT_EQ(UT_SnapWriteMethod(&cursor, 1, -1, "m", "()V"), 0);
    EXPECT_EQ(UT_SnapWriteMethodLines(&cursor, 1, 40000, 1), 0);
    EXPECT_EQ(UT_SnapWriteMethodLines(&cursor, 1, 1, 0x7FFF1234), 0);
    EXPECT_EQ(UT_SnapWriteSnapshotBroad(&cursor, "n", 256), 0);
    EXPECT_EQ(cursor, out);
    // The buffer began as zeros, so this shows that the check comes before the first byte is
    // stored, not merely that the cursor is put back.
    EXPECT_EQ(Bytes(out, out + 64), Bytes(64, 0));
}

}  // namespace
