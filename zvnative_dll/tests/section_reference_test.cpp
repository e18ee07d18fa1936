// Opaque section references: stable while the file is open, dead once it is closed.
#include "section_reference.h"

#include <gtest/gtest.h>

using namespace zvnative;

namespace {

TEST(SectionReference, TheSameSectionKeepsItsReferenceUntilItsFileCloses) {
    static uint8_t tree[64], objects[40];
    int32_t t = referSection(7, 3, tree, sizeof tree);
    int32_t o = referSection(7, 5, objects, sizeof objects);
    ASSERT_GT(t, 0);
    ASSERT_GT(o, 0);
    EXPECT_NE(t, o);
    // Asking again for the same file and type returns the existing reference instead of using up
    // another entry.
    EXPECT_EQ(referSection(7, 3, tree, sizeof tree), t);
    MappedSection s;
    ASSERT_TRUE(resolveSection(t, &s));
    EXPECT_EQ(s.base, tree);
    EXPECT_EQ(s.size, sizeof tree);
    EXPECT_EQ(s.type, 3);

    // File 8 repeats type 3 and even the address of file 7's objects, so its survival shows that
    // forgetFile goes by the file alone.
    int32_t other = referSection(8, 3, objects, sizeof objects);
    forgetFile(7);
    EXPECT_FALSE(resolveSection(t, &s));
    EXPECT_FALSE(resolveSection(o, &s));
    EXPECT_TRUE(resolveSection(other, &s)) << "another file's sections live on";
    int32_t again = referSection(7, 3, tree, sizeof tree);
    EXPECT_NE(again, t) << "a reopened file gets new references";
    EXPECT_FALSE(resolveSection(t, &s));
    // The table is shared by the whole process. Entries left here would lower the count that the
    // full-table test expects.
    forgetFile(7);
    forgetFile(8);
}

TEST(SectionReference, NothingElseResolves) {
    MappedSection s;
    for (int32_t bad : {0, -1, 1, 1023, 1 << 10, 0x7FFFFFFF}) EXPECT_FALSE(resolveSection(bad, &s)) << bad;
}

TEST(SectionReference, AFullTableRefusesWithAMessage) {
    static uint8_t byte;
    int32_t last = 1;
    // The counter also serves as the section type, so each call asks for a new section. With a
    // fixed type the same reference would come back each time and the loop would not end.
    int handed = 0;
    while ((last = referSection(11, handed, &byte, 1)) != 0) ++handed;
    // The call that returns 0 is not counted, so 1023 references are live at once before the table
    // refuses.
    EXPECT_EQ(handed, 1023);
    forgetFile(11);
    EXPECT_NE(referSection(11, 0, &byte, 1), 0) << "room again once the file is gone";
    forgetFile(11);
}

}  // namespace
