// Snap_Method: its body, its lines and its copies.
#include <gtest/gtest.h>

#include <cstring>

#include "ut_snap_classes.h"

namespace {

// Checks the two records a method produces: its body, with ids and texts, and its line record,
// with the method id, line count and first line. The two are read differently, the body by the
// constructor and the line record by addLine after the caller has taken the id off the front.
// Cloning is checked for separate texts, cleared ids and a kept class link.
TEST(SnapMethod, ABodyAndItsLinesReadBackAsWritten) {
    unsigned char out[64];
    unsigned char* cursor = out;
    ASSERT_EQ(UT_SnapWriteMethod(&cursor, 70000, 12, "<clinit>", "()V"), 1);
    const unsigned char* in = out;
    Snap_Method m(&in, UT_RECORD_SWAP);
    EXPECT_EQ(in, cursor);
    EXPECT_EQ(m.id, 70000);
    EXPECT_EQ(m.classId, 12);
    EXPECT_STREQ(m.name, "<clinit>");
    EXPECT_STREQ(m.signature, "()V");
    EXPECT_EQ(m.snapClass, nullptr);

    m.numberOfLines = 300;
    m.firstLine = 40000;
    unsigned char lines[16];
    cursor = lines;
    ASSERT_EQ(m.writeLines(&cursor), 1);
    EXPECT_EQ(cursor - lines, 10);
    // A reader takes the method id itself, then hands the rest to addLine.
    int n;
    in = lines;
    // The conversion leaves the cursor alone and reports the length in n, so the caller must step
    // over the id before addLine reads the count.
    EXPECT_EQ(UT_ConvertJInt(in, UT_RECORD_SWAP, &n), 70000);
    in += n;
    Snap_Method other;
    other.addLine(&in, UT_RECORD_SWAP);
    EXPECT_EQ(in, cursor);
    EXPECT_EQ(other.numberOfLines, 300);
    EXPECT_EQ(other.firstLine, 40000);

    unsigned char again[64];
    cursor = again;
    ASSERT_EQ(m.write(&cursor), 1);
    // Line values were set in between, yet the bytes are the same: they belong to the line record
    // and not to the body.
    EXPECT_EQ(memcmp(again, out, (size_t)(cursor - again)), 0);
}

TEST(SnapMethod, ACloneHasCopiedTextsAndNoIds) {
    Snap_Class owner;
    Snap_Method m;
    m.id = 5;
    m.classId = 6;
    m.name = strdup("run");
    m.signature = strdup("()V");
    m.snapClass = &owner;
    m.numberOfLines = 2;
    m.firstLine = 8;
    Snap_Method* copy = m.clone();
    EXPECT_EQ(copy->id, 0);
    EXPECT_EQ(copy->classId, 0);
    EXPECT_STREQ(copy->name, "run");
    EXPECT_NE(copy->name, m.name);
    // A method cloned alone keeps pointing at the original's class; when a whole class is cloned,
    // the class redirects this link to itself.
    EXPECT_EQ(copy->snapClass, &owner);
    EXPECT_EQ(copy->numberOfLines, 2);
    EXPECT_EQ(copy->firstLine, 8);
    delete copy;
    // The refusal must come before the cursor moves, or a caller would leave a partial record in
    // its buffer.
    m.numberOfLines = -2;
    unsigned char out[16];
    unsigned char* cursor = out;
    EXPECT_EQ(m.writeLines(&cursor), 0) << "a line count no JShort carries";
    EXPECT_EQ(cursor, out);
}

}  // namespace
