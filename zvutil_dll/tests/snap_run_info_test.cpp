// Snap_RunInfo and Snap_SnapshotTimes: bodies both ways, their lengths and their printed lines.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ut_snap_classes.h"
#include "zv_test/child_process.h"

namespace {

// Covers the two records that describe a run and its times, in bytes and as printed text. An
// object is filled, written through a moving cursor and read back by the constructor, with both
// cursors having to meet. The length of the run information equals the bytes written for the
// values used here, while that of the three times is an upper bound. Printing is tested in a child
// process so that its output can be compared as text.
TEST(SnapRunInfo, DefaultIsEmptyAndABodyReadsBackWithItsLength) {
    Snap_RunInfo empty;
    EXPECT_EQ(empty.version, nullptr);
    EXPECT_EQ(empty.speed, 0u);
    EXPECT_EQ(empty.date, 0);

    Snap_RunInfo info;
    info.version = strdup("2.5");
    // The top bit is set here and in run_extra16, so a signed field or a sign extension on the way
    // would change the value read back.
    info.run_extra32 = 0xDEADBEEF;
    info.locale = strdup("en_US.UTF-8");
    info.name = strdup("host");
    info.speed = 2596;
    info.os = strdup("Linux");
    info.os_version = 6;
    info.machine = strdup("x86_64");
    info.date = 1700000000000LL;
    info.run_extra16 = 0xBEEF;
    // A null text is written as an empty one, so null does not survive the trip: the reader gets
    // "" instead.
    info.application = nullptr;
    std::vector<unsigned char> out(256);
    unsigned char* cursor = out.data();
    ASSERT_EQ(info.write(&cursor), 1);
    EXPECT_EQ((uint32_t)(cursor - out.data()), info.getWriteLength());
    const unsigned char* in = out.data();
    Snap_RunInfo back(&in, UT_RECORD_SWAP);
    EXPECT_EQ(in, cursor);
    EXPECT_STREQ(back.version, "2.5");
    EXPECT_EQ(back.run_extra32, 0xDEADBEEFu);
    EXPECT_STREQ(back.locale, "en_US.UTF-8");
    EXPECT_STREQ(back.name, "host");
    EXPECT_EQ(back.speed, 2596u);
    EXPECT_STREQ(back.os, "Linux");
    EXPECT_EQ(back.os_version, 6);
    EXPECT_STREQ(back.machine, "x86_64");
    EXPECT_EQ(back.date, 1700000000000LL);
    EXPECT_EQ(back.run_extra16, 0xBEEF);
    EXPECT_STREQ(back.application, "");

    // The walk measures the body exactly as the class wrote it.
    std::vector<unsigned char> stream = {UT_TAG_RUN_INFO};
    // A record in a stream is its tag byte followed by the body. The size the walk reports leaves
    // the tag out, hence the comparison with the body alone.
    stream.insert(stream.end(), out.data(), cursor);
    UT_RecordWalk walk;
    UT_RecordWalkStart(&walk, stream.data(), stream.size());
    const unsigned char* body;
    size_t size;
    EXPECT_EQ(UT_RecordWalkNext(&walk, &body, &size), UT_TAG_RUN_INFO);
    EXPECT_EQ(size, (size_t)(cursor - out.data()));
}

TEST(SnapRunInfo, PrintsOneLineWithTheLowWordOfTheDate) {
    zv_test::ChildResult r = zv_test::runInChild([] {
        Snap_RunInfo info;
        info.version = strdup("1");
        info.locale = strdup("C");
        info.name = strdup("n");
        info.speed = 9;
        info.os = strdup("Linux");
        info.os_version = 6;
        info.machine = strdup("m");
        // The value needs 33 bits. Its low 32 bits are 5, which is what the line shows; in the
        // same way vmStartTime 0x200000001 is printed as 1.
        info.date = 0x100000005LL;
        info.application = strdup("app");
        info.print();
        Snap_SnapshotTimes times;
        times.vmStartTime = 0x200000001LL;
        times.clearTime = 2;
        times.currentTime = 3;
        times.print();
        return 0;
    });
    zv_test::expectClean(r);
    EXPECT_EQ(r.out,
              "version=1 locale=C name=n speed=9 os=Linux os_version=6 machine=m date=5 application=app\n"
              "vmStartTime=1 clearTime=2 currentTime=3\n");
}

TEST(SnapSnapshotTimes, ThreeTimesBothWays) {
    Snap_SnapshotTimes zero;
    EXPECT_EQ(zero.vmStartTime, 0);
    // Three times at their longest, eight bytes each. A buffer of this size is enough, but the
    // length must not be used to find where the body ends.
    EXPECT_EQ(zero.getWriteLength(), 24u);
    Snap_SnapshotTimes t;
    t.vmStartTime = 1;
    // This is the first value beyond 31 bits, so it is the one that needs eight bytes.
    t.clearTime = 2147483648LL;
    t.currentTime = -4;
    unsigned char out[32];
    unsigned char* cursor = out;
    ASSERT_EQ(t.write(&cursor), 1);
    // Four bytes for 1, eight for 2147483648 and four for the negative time, which goes out as 0.
    EXPECT_EQ(cursor - out, 16);
    const unsigned char* in = out;
    Snap_SnapshotTimes back(&in, UT_RECORD_SWAP);
    EXPECT_EQ(in, cursor);
    EXPECT_EQ(back.vmStartTime, 1);
    EXPECT_EQ(back.clearTime, 2147483648LL);
    EXPECT_EQ(back.currentTime, 0) << "a negative time is written as 0";
}

}  // namespace
