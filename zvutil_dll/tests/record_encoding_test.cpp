// The field encodings, both ways, over one table of byte sequences; and the values no form can carry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ut_error.h"
#include "ut_records.h"

namespace {

using Bytes = std::vector<unsigned char>;

enum Kind { kJShort, kJInt, kJTime };

struct Case {
    Kind kind;
    int64_t value;
    Bytes bytes;
    int64_t decoded;  // what the bytes decode to (-7 as a JTime comes back as 0)
};

// A JInt up to 32767 is one word, low byte first. A larger one puts its high word first with the
// top bit set: 70000 is 0x00011170, so 0x8001 is stored as 01 80 and 0x1170 as 70 11. A JShort
// does the same by bytes: 300 is 0x012C, giving 81 2C. A JTime does it with 32-bit halves, so
// 2147483648 has a high half of 0 plus the mark, then 0x80000000.
const Case kCases[] = {
    {kJInt, 32767, {0xFF, 0x7F}, 32767},
    {kJInt, 32768, {0x00, 0x80, 0x00, 0x80}, 32768},
    {kJInt, -1, {0xFF, 0xFF}, -1},
    {kJInt, 70000, {0x01, 0x80, 0x70, 0x11}, 70000},
    {kJInt, 0, {0x00, 0x00}, 0},
    {kJInt, 0x7FFEFFFF, {0xFE, 0xFF, 0xFF, 0xFF}, 0x7FFEFFFF},
    {kJShort, 127, {0x7F}, 127},
    {kJShort, 128, {0x80, 0x80}, 128},
    {kJShort, 300, {0x81, 0x2C}, 300},
    {kJShort, -1, {0xFF}, -1},
    {kJShort, 0, {0x00}, 0},
    {kJShort, 32511, {0xFE, 0xFF}, 32511},
    {kJTime, 5, {0x05, 0x00, 0x00, 0x00}, 5},
    {kJTime, 2147483648LL, {0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x80}, 2147483648LL},
    {kJTime, -7, {0x00, 0x00, 0x00, 0x00}, 0},
    {kJTime, 2147483647LL, {0xFF, 0xFF, 0xFF, 0x7F}, 2147483647LL},
    {kJTime, INT64_MAX, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, INT64_MAX},
};

// The refusal test also builds its expected error text from these names, so they must match the
// library's spelling.
const char* kindName(Kind k) {
    return k == kJShort ? "JShort" : k == kJInt ? "JInt" : "JTime";
}

TEST(RecordEncoding, EveryCaseEncodesToItsBytesAndDecodesBack) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(kindName(c.kind)) + " " + std::to_string(c.value));
        unsigned char out[16] = {};
        int written = c.kind == kJShort ? UT_WriteJShort(out, (int32_t)c.value)
                      : c.kind == kJInt ? UT_WriteJInt(out, (int32_t)c.value)
                                        : UT_WriteJTime(out, c.value);
        // An assertion, because a wrong count would make the range in the next check cover the
        // wrong bytes or leave the buffer.
        ASSERT_EQ(written, (int)c.bytes.size());
        EXPECT_EQ(Bytes(out, out + written), c.bytes);
        // No form has this length, so a converter that leaves the count unset is noticed.
        int consumed = -1;
        // The JShort converter takes no swap argument; the other two are told how to read their
        // words.
        int64_t decoded = c.kind == kJShort ? UT_ConvertJShort(c.bytes.data(), &consumed)
                          : c.kind == kJInt ? UT_ConvertJInt(c.bytes.data(), UT_RECORD_SWAP, &consumed)
                                            : UT_ConvertJTime(c.bytes.data(), UT_RECORD_SWAP, &consumed);
        EXPECT_EQ(decoded, c.decoded);
        EXPECT_EQ(consumed, (int)c.bytes.size());
    }
}

// The two-byte JShort with high byte 0x7F and the four-byte JInt with high word 0x7FFF would begin
// with what reads as -1; writing them would corrupt the stream, so they are refused.
TEST(RecordEncoding, ValuesNoFormCanCarryAreRefusedUnwritten) {
    struct Refused {
        Kind kind;
        int64_t value;
    };
    // 32512 is 0x7F00, which with the mark would start with FF; 32511 in the table above is the
    // last that fits. 0x7FFF0000 is the same edge for a JInt. Of the negative values only -1 has a
    // form, so -2 is refused for both kinds, and 40000 is beyond the 15 bits a JShort can hold.
    const Refused refused[] = {{kJShort, 32512},    {kJShort, 32767},   {kJShort, -2}, {kJShort, 40000},
                               {kJInt, 0x7FFF0000}, {kJInt, INT32_MAX}, {kJInt, -2},   {kJInt, INT32_MIN}};
    for (const Refused& r : refused) {
        SCOPED_TRACE(std::string(kindName(r.kind)) + " " + std::to_string(r.value));
        // The filler differs from 0, so a stray zero byte written at the front would show too.
        unsigned char out[8] = {0xAA, 0xAA, 0xAA, 0xAA};
        const int written =
            r.kind == kJShort ? UT_WriteJShort(out, (int32_t)r.value) : UT_WriteJInt(out, (int32_t)r.value);
        EXPECT_EQ(written, 0);
        EXPECT_EQ(out[0], 0xAA) << "nothing written";
        EXPECT_EQ(std::string(UT_ErrorMessage()),
                  std::string(kindName(r.kind)) + " value " + std::to_string(r.value) + " cannot be encoded");
    }
}

TEST(RecordEncoding, StringsCarryTheirLengthAndNoTerminator) {
    unsigned char out[8];
    // Two length bytes and three characters make 5.
    EXPECT_EQ(UT_WriteString(out, "abc"), 5);
    EXPECT_EQ(Bytes(out, out + 5), Bytes({0x03, 0x00, 'a', 'b', 'c'}));
    EXPECT_EQ(UT_WriteString(out, nullptr), 2);
    EXPECT_EQ(Bytes(out, out + 2), Bytes({0x00, 0x00}));
    int consumed = 0;
    // The extra z shows that the length ends the text, not a terminator or the end of the buffer.
    const Bytes abc = {0x03, 0x00, 'a', 'b', 'c', 'z'};
    char* text = UT_ConvertString(abc.data(), UT_RECORD_SWAP, &consumed);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(consumed, 5);
    // The converter hands back heap memory, which the caller releases with free.
    free(text);
    const Bytes empty = {0x00, 0x00};
    text = UT_ConvertString(empty.data(), UT_RECORD_SWAP, &consumed);
    EXPECT_STREQ(text, "") << "a null text comes back empty";
    EXPECT_EQ(consumed, 2);
    free(text);
}

TEST(RecordEncoding, ALongTextIsCutToTheLongestStringAndALengthIsReadUnsigned) {
    const std::string longText(70000, 'q');
    // Large enough for the uncut text, so a writer that failed to cut would give a wrong count
    // here and not overrun the buffer.
    std::vector<unsigned char> out(70010);
    EXPECT_EQ(UT_WriteString(out.data(), longText.c_str()), 2 + 65534);
    // FE FF, low byte first, is 65534, so the stored length is that of the cut text.
    EXPECT_EQ(out[0], 0xFE);
    EXPECT_EQ(out[1], 0xFF);
    // One character more than the writer's limit. Read as a signed 16-bit number this length would
    // be -1.
    std::vector<unsigned char> full(2 + 65535, 'r');
    full[0] = 0xFF;
    full[1] = 0xFF;
    int consumed = 0;
    char* text = UT_ConvertString(full.data(), UT_RECORD_SWAP, &consumed);
    EXPECT_EQ(consumed, 2 + 65535);
    EXPECT_EQ(std::string(text).size(), 65535u);
    free(text);
}

}  // namespace
