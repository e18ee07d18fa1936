// The bounded walk over a record stream: whole records come out with their bodies; a record cut off
// anywhere, or an unknown tag, ends the walk with a message instead of a read past the section.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ut_error.h"
#include "ut_records.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A symbol table as a client writes one, with its tags; the offsets of each record's tag.
Bytes symbolTable(std::vector<size_t>* starts) {
    // More room than these records need; the vector is trimmed to the written length at the end.
    Bytes out(512);
    unsigned char* cursor = out.data();
    auto tag = [&](int t) {
        // The offset is noted before the tag byte is stored, so it points at the tag and the body
        // starts one byte later.
        starts->push_back((size_t)(cursor - out.data()));
        *cursor++ = (unsigned char)t;
    };
    tag(UT_TAG_SNAPSHOT_TIMES);
    // The last time does not fit in 31 bits and takes the eight-byte form, so this record mixes
    // field widths.
    UT_SnapWriteTimes(&cursor, 1, 2, 3000000000LL);
    tag(UT_TAG_CLASS);
    UT_SnapWriteClass(&cursor, 1, 99, "java/lang/Object", "Object.java", 1);
    tag(UT_TAG_METHOD);
    // 40000 is above 32767 and takes the four-byte JInt form. The walk therefore has to size the
    // field from its content.
    UT_SnapWriteMethod(&cursor, 40000, 1, "<init>", "()V");
    tag(UT_TAG_METHOD_LINES);
    UT_SnapWriteMethodLines(&cursor, 40000, 2, 37);
    tag(UT_TAG_SYMBOL_TABLE_END);
    out.resize((size_t)(cursor - out.data()));
    return out;
}

TEST(RecordWalk, WholeRecordsComeOutInOrderWithTheirBodies) {
    std::vector<size_t> starts;
    const Bytes table = symbolTable(&starts);
    UT_RecordWalk walk;
    UT_RecordWalkStart(&walk, table.data(), table.size());
    const int expected[] = {UT_TAG_SNAPSHOT_TIMES, UT_TAG_CLASS, UT_TAG_METHOD, UT_TAG_METHOD_LINES,
                            UT_TAG_SYMBOL_TABLE_END};
    for (size_t i = 0; i < 5; ++i) {
        const unsigned char* body = nullptr;
        size_t size = 0;
        ASSERT_EQ(UT_RecordWalkNext(&walk, &body, &size), expected[i]) << UT_ErrorMessage();
        EXPECT_EQ(body, table.data() + starts[i] + 1);
        const size_t next = i + 1 < starts.size() ? starts[i + 1] : table.size();
        // The size leaves out the tag: it is the distance to the next tag, or to the end of the
        // table, less one byte.
        EXPECT_EQ(size, next - starts[i] - 1) << "record " << i;
    }
    const unsigned char* body;
    size_t size;
    EXPECT_EQ(UT_RecordWalkNext(&walk, &body, &size), UT_RECORD_NONE_LEFT);
    // Asked again after the end, the walk must repeat the same answer.
    EXPECT_EQ(UT_RecordWalkNext(&walk, &body, &size), UT_RECORD_NONE_LEFT);
}

// Cut the stream after every byte: each cut inside a record must end the walk at that record.
TEST(RecordWalk, ARecordCutOffAnywhereEndsTheWalkAtThatRecord) {
    std::vector<size_t> starts;
    const Bytes table = symbolTable(&starts);
    for (size_t cut = 0; cut < table.size(); ++cut) {
        SCOPED_TRACE(cut);
        UT_RecordWalk walk;
        // Only the length is shortened. The bytes after the cut still exist in the table, so the
        // walk has to stop by its own count.
        UT_RecordWalkStart(&walk, table.data(), cut);
        // Counts the records that lie wholly before the cut, which is also the index of the record
        // the cut falls in. A cut equal to starts[1] gives 1: record 0 is whole and nothing of
        // record 1 is left.
        size_t whole = 0;
        while (whole + 1 < starts.size() && starts[whole + 1] <= cut) ++whole;
        const unsigned char* body;
        size_t size;
        for (size_t i = 0; i < whole; ++i) ASSERT_GE(UT_RecordWalkNext(&walk, &body, &size), 0);
        const int last = UT_RecordWalkNext(&walk, &body, &size);
        // Includes a cut of 0, where the section is empty and the walk ends without an error.
        if (cut == starts[whole]) {
            EXPECT_EQ(last, UT_RECORD_NONE_LEFT) << "the cut falls between records";
            continue;
        }
        EXPECT_EQ(last, UT_RECORD_BROKEN);
        const std::string message = UT_ErrorMessage();
        EXPECT_NE(
            message.find("at offset " + std::to_string(starts[whole]) + " runs past the end of its section"),
            std::string::npos)
            << message;
        EXPECT_EQ(UT_RecordWalkNext(&walk, &body, &size), UT_RECORD_BROKEN) << "a broken walk stays ended";
    }
}

TEST(RecordWalk, AnUnknownTagEndsTheWalkWithItsOffset) {
    // The first tag is followed by two two-byte numbers, a body of 4 bytes, which puts the unknown
    // tag 77 at offset 5.
    const Bytes stream = {UT_TAG_METHOD_COUNT, 1, 0, 2, 0, 77, 1, 2, 3};
    UT_RecordWalk walk;
    UT_RecordWalkStart(&walk, stream.data(), stream.size());
    const unsigned char* body;
    size_t size;
    EXPECT_EQ(UT_RecordWalkNext(&walk, &body, &size), UT_TAG_METHOD_COUNT);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(UT_RecordWalkNext(&walk, &body, &size), UT_RECORD_BROKEN);
    EXPECT_STREQ(UT_ErrorMessage(), "Unknown record tag 77 at offset 5");
}

TEST(RecordWalk, AStringLongerThanWhatIsLeftIsCaught) {
    // A method whose name claims 65535 bytes in a ten-byte section.
    const Bytes stream = {UT_TAG_METHOD, 1, 0, 1, 0, 0xFF, 0xFF, 'a', 'b', 'c'};
    UT_RecordWalk walk;
    UT_RecordWalkStart(&walk, stream.data(), stream.size());
    const unsigned char* body;
    size_t size;
    // The tag, two two-byte numbers and the length use 7 of the 10 bytes. Three are left where
    // 65535 are claimed, so the whole record is refused.
    EXPECT_EQ(UT_RecordWalkNext(&walk, &body, &size), UT_RECORD_BROKEN);
    EXPECT_STREQ(UT_ErrorMessage(),
                 "Record 17 (method) at offset 0 runs past the end of its section (10 bytes)");
}

TEST(RecordWalk, LayoutsNameEveryTaggedRecordsFields) {
    const UT_RecordLayout* method = UT_GetRecordLayout(UT_TAG_METHOD);
    // An assertion, as the lines below read through the pointer.
    ASSERT_NE(method, nullptr);
    EXPECT_STREQ(method->name, "method");
    ASSERT_EQ(method->fieldCount, 4);
    EXPECT_EQ(method->fields[0].encoding, UT_FIELD_JINT);
    EXPECT_STREQ(method->fields[3].name, "signature");
    EXPECT_EQ(UT_GetRecordLayout(UT_TAG_RUN_INFO)->fieldCount, 11);
    // A record without a body still has a layout, with no fields; a null result is kept for a tag
    // that has none, as 0 below.
    EXPECT_EQ(UT_GetRecordLayout(UT_TAG_STREAM_END)->fieldCount, 0);
    EXPECT_EQ(UT_GetRecordLayout(0), nullptr);
}

}  // namespace
