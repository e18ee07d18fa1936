/*
 * Checks the text and memory helpers against fixed inputs, with expected pointers given as offsets
 * into the searched text. Comparisons run from a table that holds only signs, so each row serves
 * both the full and the length-limited form. The allocation tests follow a block from its creation
 * through its contents to its release.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "ut_string.h"

namespace {

// Reduces a difference to -1, 0 or 1: for -3 it computes 0 - 1 = -1.
int sign(int v) {
    return (v > 0) - (v < 0);
}

struct CaseCompare {
    const char* a;
    const char* b;
    size_t n;  // for the n form
    int whole;
    int within;
};

// "abc" and "abd" differ only at the third character, so the whole comparison gives -1 and n = 2
// gives 0. With n = 5, "abc" against "ab" is settled at the terminator, before n runs out. Folding
// to upper case would flip the '[' row, because '[' lies between 'Z' and 'a'.
const CaseCompare kCaseCompares[] =
    {
        {"Zorvak", "zORVAK", 6, 0, 0}, {"abc", "abd", 2, -1, 0}, {"abd", "ABC", 3, 1, 1},
        {"ab", "abc", 2, -1, 0},       {"abc", "ab", 5, 1, 1},   {"", "", 1, 0, 0},
        {"[", "a", 1, -1, -1},  // '[' sorts before 'a' once both are lowered
};

TEST(StringCompare, IgnoresCaseAndStopsAfterN) {
    for (const CaseCompare& c : kCaseCompares) {
        EXPECT_EQ(sign(UT_strcasecmp(c.a, c.b)), c.whole) << c.a << " vs " << c.b;
        EXPECT_EQ(sign(UT_strncasecmp(c.a, c.b, c.n)), c.within) << c.a << " vs " << c.b << " within " << c.n;
    }
    EXPECT_EQ(UT_strcasecmp("b", "a"), 1) << "the difference of the lowered characters";
}

TEST(StringSearch, LastOccurrenceOrTheEnd) {
    const char* text = "abcabc";
    EXPECT_EQ(UT_strrstr(text, "bc"), text + 4);
    EXPECT_EQ(UT_strrstr(text, "abc"), text + 3) << "the second abc, not the first";
    EXPECT_EQ(UT_strrstr(text, "abcabc"), text);
    EXPECT_EQ(UT_strrstr(text, "cab"), text + 2);
    EXPECT_EQ(UT_strrstr(text, "x"), nullptr);
    EXPECT_EQ(UT_strrstr(text, "abcabcd"), nullptr);
    // One pointer is kept for both sides, since two equal literals need not share an address. An
    // empty or null search text answers the terminator's address, here abc + 3, and not null.
    const char* abc = "abc";
    EXPECT_EQ(UT_strrstr(abc, ""), abc + 3);
    EXPECT_EQ(UT_strrstr(abc, nullptr), abc + 3);
}

TEST(StringSearch, EndsWithNeedsTwoNonEmptyTexts) {
    EXPECT_EQ(UT_EndsWith("snapshot.zvc", ".zvc"), 1);
    EXPECT_EQ(UT_EndsWith(".zvc", ".zvc"), 1);
    EXPECT_EQ(UT_EndsWith(".zvc", "snapshot.zvc"), 0);
    EXPECT_EQ(UT_EndsWith("snapshot.zvp", ".zvc"), 0);
    EXPECT_EQ(UT_EndsWith("", ""), 0);
    EXPECT_EQ(UT_EndsWith("a", ""), 0);
    EXPECT_EQ(UT_EndsWith(nullptr, "a"), 0);
}

TEST(StringCopy, CopiesOrAnswersNull) {
    // The copy belongs to the caller and is released with plain free.
    char* copy = UT_strAlloc("text", __FILE__, __LINE__);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "text");
    free(copy);
    EXPECT_EQ(UT_strAlloc(nullptr, __FILE__, __LINE__), nullptr);
}

TEST(Memory, MallocIsZeroFilledAndReallocKeepsTheContents) {
    auto* p = static_cast<unsigned char*>(UT_malloc(4096));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(p[i], 0) << "byte " << i;
    memcpy(p, "keep", 4);
    // The block grows from 4096 bytes to 1 MiB and may move, so the old pointer is replaced. Only
    // the four marked bytes are compared afterwards.
    p = static_cast<unsigned char*>(UT_realloc(p, 1 << 20));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(memcmp(p, "keep", 4), 0);
    UT_free(p);
}

}  // namespace
