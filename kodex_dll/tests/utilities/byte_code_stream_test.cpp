// Byte views and streams: big-endian values, the exact bounds of each access width, positions after a
// failure, mark/unmark views and the two dumps.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "ByteCodeIStream.h"
#include "ByteCodeOStream.h"
#include "JB_ByteCodeBuffer.h"
#include "recovery_test_support.h"

namespace {

// The top bit is set at offsets 2, 4, 5 and 7, so signed and unsigned reads starting at 2, 4, 5 or
// 7 give different values. Several tests view this array without copying it, so a test that wrote
// through its view would change the input of the others.
char sample[8] = {'\x01', '\x02', '\x83', '\x04', '\xFF', '\xFE', '\x7F', '\x80'};

TEST(ByteCodeBuffer, ReadsAreBigEndianAndSignedWhereAsked) {
    JB_ByteCodeBuffer b(sizeof sample, sample, false);
    EXPECT_EQ(b.u1byte(2), 0x83);
    // The byte 0x83 is 131 unsigned; as a signed byte it is 131 - 256 = -125.
    EXPECT_EQ(b.s1byte(2), -125);
    EXPECT_EQ(b.u2bytes(0), 0x0102);
    EXPECT_EQ(b.u2bytes(4), 0xFFFE);
    EXPECT_EQ(b.s2bytes(4), -2);
    EXPECT_EQ(b.u4bytes(0), 0x01028304u);
    EXPECT_EQ(b.u4bytes(4), 0xFFFE7F80u);
    EXPECT_EQ(b.s4bytes(4), static_cast<int32_t>(0xFFFE7F80u));
    // The N-byte read hands back a pointer into the viewed bytes, here the fourth one, rather than
    // a copy.
    EXPECT_EQ(b.uNbytes(3), sample + 3);
}

TEST(ByteCodeBuffer, EachWidthFitsExactlyUpToTheEnd) {
    JB_ByteCodeBuffer b(sizeof sample, sample, false);
    const long len = sizeof sample;
    struct Case {
        const char* what;
        long off;
        bool fails;
        // The offset is a parameter so that one row can pair an access with the place it is tried
        // at. The lambdas hold b by reference, so the table must not outlive it.
        std::function<void(long)> op;
    };
    // A width of w bytes fits up to offset len - w: with 8 bytes that is 7 for one byte, 6 for two
    // and 4 for four. One offset further must fail, and so must a negative one.
    const Case cases[] = {
        {"u1 last", len - 1, false, [&](long o) { b.u1byte(o); }},
        {"u1 end", len, true, [&](long o) { b.u1byte(o); }},
        {"u1 negative", -1, true, [&](long o) { b.u1byte(o); }},
        {"u2 last", len - 2, false, [&](long o) { b.u2bytes(o); }},
        {"u2 over", len - 1, true, [&](long o) { b.u2bytes(o); }},
        {"u4 last", len - 4, false, [&](long o) { b.u4bytes(o); }},
        {"u4 over", len - 3, true, [&](long o) { b.u4bytes(o); }},
        {"s4 over", len - 3, true, [&](long o) { b.s4bytes(o); }},
        {"uN end", len, true, [&](long o) { b.uNbytes(o); }},
    };
    for (const Case& c : cases) {
        // Google Test allows only one stderr capture at a time, so each round has to close its
        // capture before the next one opens.
        testing::internal::CaptureStderr();
        EXPECT_EQ(kodex_test::failsCheck([&] { c.op(c.off); }), c.fails) << c.what;
        testing::internal::GetCapturedStderr();
    }
    EXPECT_FALSE(HasError()) << "armed failures leave no record";
}

TEST(ByteCodeBuffer, OnlyFourByteReadsWriteTheMessage) {
    JB_ByteCodeBuffer b(sizeof sample, sample, false);
    testing::internal::CaptureStderr();
    // Two bytes at offset 7 would end at 9, past the 8 available; this check fails without
    // printing.
    kodex_test::failsCheck([&] { b.u2bytes(7); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    // Four bytes at 5 also end at 9, but this access names its condition on stderr. The text is
    // searched for, so whatever surrounds it does not matter.
    kodex_test::failsCheck([&] { b.u4bytes(5); });
    EXPECT_NE(testing::internal::GetCapturedStderr().find("(offset >= 0 && offset + 4 <= buflen)"),
              std::string::npos);
}

TEST(ByteCodeBuffer, WritesAreBigEndianAndBounded) {
    char out[8] = {};
    JB_ByteCodeBuffer b(sizeof out, out, false);
    b.writeu2bytes(0, 0xCAFE);
    // In two's complement -2 is 0xFFFE, so the bytes FF FE land at offsets 2 and 3.
    b.writes2bytes(2, -2);
    b.writeu4bytes(4, 0x01020304u);
    const char want[8] = {'\xCA', '\xFE', '\xFF', '\xFE', 1, 2, 3, 4};
    EXPECT_EQ(std::string(out, 8), std::string(want, 8));
    // Offsets 6 and 7 lie inside the buffer, so a write that stored bytes before checking its full
    // width would spoil them. The comparison at the end of the test would show that.
    EXPECT_TRUE(kodex_test::failsCheck([&] { b.writes4bytes(6, 1); })) << "four bytes do not fit at len - 2";
    EXPECT_TRUE(kodex_test::failsCheck([&] { b.writeu1byte(8, 1); }));
    EXPECT_TRUE(kodex_test::failsCheck([&] { b.writeuNbytes(6, 3, "abc"); }));
    // The negative count is refused even at offset 0, where a check of offset plus count against
    // the length alone would let it through.
    EXPECT_TRUE(kodex_test::failsCheck([&] { b.writeuNbytes(0, -1, "abc"); }));
    EXPECT_FALSE(kodex_test::failsCheck([&] { b.writeuNbytes(8, 0, nullptr); })) << "n = 0 copies nothing";
    EXPECT_EQ(std::string(out, 8), std::string(want, 8)) << "failed writes store nothing";
}

TEST(ByteCodeBuffer, BuildingFromNoBytesFails) {
    EXPECT_TRUE(kodex_test::failsCheck([&] { JB_ByteCodeBuffer b(0, sample, false); }));
    EXPECT_TRUE(kodex_test::failsCheck([&] { JB_ByteCodeBuffer b(4, nullptr, false); }));
    // Built outside failsCheck, the refused constructor leaves an error record and the object
    // stays usable as a view of length 0.
    JB_ByteCodeBuffer empty(0, sample, false);
    EXPECT_EQ(kodex_test::takeFailure(), "JB_error_detected()");
    EXPECT_EQ(empty.getBufferLength(), 0);
    EXPECT_EQ(empty.u1byte(0), 0) << "an empty view reads nothing";
    // Errors outlive the test that caused them, and other tests expect HasError() to be false, so
    // the leftovers are dropped here.
    kodex_test::drainErrors();
}

TEST(ByteCodeBuffer, CopyOwnsAPrivateCopy) {
    char bytes[3] = {1, 2, 3};
    JB_ByteCodeBuffer b(3, bytes, true);
    // Changing the source after construction tells a copy from a view: a view would now read 9.
    bytes[0] = 9;
    EXPECT_NE(b.getBuffer(), bytes);
    EXPECT_EQ(b.u1byte(0), 1);
}

TEST(ByteCodeIStream, ReadsAdvanceAndAFailureLeavesThePositionPastTheItem) {
    ByteCodeIStream in(sizeof sample, sample);
    // The reads take offsets 0-1, then 2, then 3-4, then 5-6, which puts the position at 2, 3, 5
    // and 7 in turn.
    EXPECT_EQ(in.getu2bytes(), 0x0102);
    EXPECT_EQ(in.gets1byte(), -125);
    EXPECT_EQ(in.getPosition(), 3);
    EXPECT_EQ(in.getsNbytes(2), sample + 3);
    // 0xFE7F as a plain literal is the positive number 65151, while the stream returns a negative
    // 16-bit value, so the cast is needed for the two to compare equal.
    EXPECT_EQ(in.gets2bytes(), static_cast<int16_t>(0xFE7F));
    EXPECT_EQ(in.getPosition(), 7);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(kodex_test::failsCheck([&] { in.getu4bytes(); }));
    testing::internal::GetCapturedStderr();
    // The position goes from 7 to 7 + 4 = 11 although the stream has 8 bytes, so a caller cannot
    // retry a smaller read at the old place after a failure.
    EXPECT_EQ(in.getPosition(), 11) << "the position has moved past the failed item";
}

TEST(ByteCodeIStream, ZeroBytesAtTheEndGiveTheEndPointer) {
    ByteCodeIStream in(sizeof sample, sample);
    EXPECT_EQ(in.getsNbytes(8), sample);
    EXPECT_FALSE(kodex_test::failsCheck([&] { EXPECT_EQ(in.getsNbytes(0), sample + 8); }));
    EXPECT_TRUE(kodex_test::failsCheck([&] { in.getsNbytes(1); }));
    // A fresh stream starts at 0, so the refusal is due to the negative count and not to a
    // position already at the end.
    ByteCodeIStream again(sizeof sample, sample);
    EXPECT_TRUE(kodex_test::failsCheck([&] { again.getsNbytes(-1); }));
    // The count is 2^47 - 1; cut down to 32 bits it would become -1 and no longer look large.
    EXPECT_TRUE(kodex_test::failsCheck([&] { again.getsNbytes(0x7FFFFFFFFFFFL); }))
        << "a huge count must not wrap the position";
}

TEST(ByteCodeOStream, PutsWriteInOrderAndStopAtTheEnd) {
    char out[7] = {};
    ByteCodeOStream os(sizeof out, out);
    os.putu1byte(0xCA);
    os.putu2bytes(0xFEBA);
    os.putuNbytes(2, "xy");
    EXPECT_EQ(os.getPosition(), 5);
    // One, two and two bytes bring the position to 5; four more would end at 9 in a 7-byte buffer.
    EXPECT_TRUE(kodex_test::failsCheck([&] { os.putu4bytes(1); }));
    // The explicit length fixes the comparison at five bytes, and the last hex escape ends at BA
    // because x is not a hex digit.
    EXPECT_EQ(std::string(out, 5), std::string("\xCA\xFE\xBAxy", 5));
    EXPECT_EQ(out[5], 0) << "a put that does not fit writes nothing";
}

TEST(ByteCodeBuffer, MarkAndUnmarkViewTheConsumedBytes) {
    char bytes[20];
    for (int i = 0; i < 20; ++i) bytes[i] = static_cast<char>(i);
    ByteCodeIStream in(sizeof bytes, bytes);
    in.getu2bytes();
    JB_ByteCodeBuffer view;
    // mark notes where the stream stands, at 2 after the first read, and unmark closes the view at
    // the position reached since: three four-byte reads lead to 14, so the view spans 14 - 2 = 12
    // bytes. Its last byte, offset 11, is byte 13 of the array.
    view.mark(in);
    in.getu4bytes();
    in.getu4bytes();
    in.getu4bytes();
    view.unmark(in);
    EXPECT_EQ(view.getBufferLength(), 12);
    EXPECT_EQ(view.getBuffer(), bytes + 2);
    EXPECT_EQ(view.u1byte(11), 13);

    JB_ByteCodeBuffer nothing;
    nothing.mark(in);
    EXPECT_TRUE(kodex_test::failsCheck([&] { nothing.unmark(in); })) << "an object that consumed nothing";
    ByteCodeIStream atEnd(sizeof bytes, bytes);
    atEnd.getsNbytes(20);
    // With all 20 bytes consumed there is nothing left for a view to start on, so mark itself
    // fails.
    EXPECT_TRUE(kodex_test::failsCheck([&] { nothing.mark(atEnd); }));
    JB_ByteCodeBuffer unmarked;
    EXPECT_TRUE(kodex_test::failsCheck([&] { unmarked.unmark(in); }));
}

TEST(ByteCodeBuffer, HexdumpPrintsRowsOfSixteen) {
    char bytes[17];
    // The values run from 250 and wrap at 256: index 5 holds 255, index 6 holds 0, and index 16
    // holds 266 - 256 = 10, printed as a in hex.
    for (int i = 0; i < 17; ++i) bytes[i] = static_cast<char>(i + 250);
    JB_ByteCodeBuffer b(sizeof bytes, bytes, false);
    std::ostringstream out;
    b.hexdump(out);
    std::string row1 = "       0: ";
    for (int i = 0; i < 16; ++i) {
        std::ostringstream cell;
        cell.width(4);
        cell << std::hex << ((i + 250) & 0xFF);
        row1 += cell.str();
    }
    EXPECT_EQ(out.str(), row1 + "\n      10:    a\n")
        << "the 17th byte opens row 0x10; one line end closes the dump";
    // Had the dump left the stream in hex, this would print ff.
    out << 255;
    EXPECT_EQ(out.str().substr(out.str().size() - 3), "255") << "the stream's format is restored";

    std::ostringstream dec;
    b.decdump(dec);
    // The decimal dump puts the row offset in ten columns and each byte in four, so the first row
    // starts with 14 characters for offset 0 and value 250.
    EXPECT_EQ(dec.str().substr(0, 14), "         0 250");
    EXPECT_NE(dec.str().find("\n        16  10\n"), std::string::npos) << dec.str();
}

}  // namespace
