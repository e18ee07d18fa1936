/*
 * Checks how a name pattern with stars is compiled into a prefix, a suffix and middle pieces, and
 * how names are matched against that record. Matching takes '/' and '.' as equal and can ignore
 * case, whereas the Same functions compare the pattern's own bytes. Each compiled record is held
 * by a unique_ptr that releases it through UT_RegexpDelRegexp.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ut_options.h"

namespace {

using Pattern = std::unique_ptr<UT_Regexp, void (*)(UT_Regexp*)>;

Pattern compile(const char* text, int ignoreCase = 0) {
    return Pattern(UT_RegexpMakeExpr(text, ignoreCase), UT_RegexpDelRegexp);
}

struct MatchCase {
    const char* pattern;
    int ignoreCase;
    const char* text;
    int expected;
};

// Each piece needs characters of its own. For "ab*b*bc" the text "abbc" is used up by prefix and
// suffix, while "abbbc" leaves one b for the middle. Likewise "*.util.*.Impl*" fails on
// "java/util.Impl", because the dot before Impl already belongs to ".util.". A star may stand for
// nothing, as in "java.lang.", yet a lone star refuses the empty text.
const MatchCase kMatchCases[] = {
    // a lone star: everything but the empty text
    {"*", 0, "anything", 1},
    {"*", 0, "", 0},
    // exact patterns: same length, '/' equal to '.', case by flag
    {"java.lang.String", 0, "java.lang.String", 1},
    {"java.lang.String", 0, "java/lang/String", 1},
    {"java/lang/String", 0, "java.lang.String", 1},
    {"java.lang.String", 0, "java.lang.Strin", 0},
    {"java.lang.String", 0, "java.lang.Strings", 0},
    {"java.lang.String", 0, "JAVA.LANG.STRING", 0},
    {"java.lang.String", 1, "JAVA/LANG/string", 1},
    // prefixes and suffixes
    {"java.lang.*", 0, "java/lang/String", 1},
    {"java/lang/*", 0, "java.lang.reflect.Method", 1},
    {"java.lang.*", 0, "java.lang.", 1},
    {"java.lang.*", 0, "javax.lang.X", 0},
    {"*Test", 0, "FooTest", 1},
    {"*Test", 0, "FooTests", 0},
    {"*Test", 0, "Test", 1},
    {"*test", 1, "FooTEST", 1},
    {"*test", 0, "FooTEST", 0},
    // middle pieces: greedy leftmost placement, no overlap with prefix or suffix
    {"a*b*c", 0, "ac", 0},
    {"a*b*c", 0, "abc", 1},
    {"a*b*c", 0, "axxbyyc", 1},
    {"a*b*c", 0, "axxcyyb", 0},
    {"ab*b*bc", 0, "abbc", 0},
    {"ab*b*bc", 0, "abbbc", 1},
    {"*.util.*.Impl*", 0, "java/util/concurrent/ImplX", 1},
    {"*.util.*.Impl*", 0, "java/util.Impl", 0},
    {"*a*a*", 0, "xax", 0},
    {"*a*a*", 0, "xaxa", 1},
    {"*A*", 1, "xxaxx", 1},
    // adjacent stars behave as one
    {"a**c", 0, "ac", 1},
    {"a**c", 0, "abbc", 1},
    {"a**c", 0, "abbd", 0},
    {"**", 0, "x", 1},
    {"a***", 0, "abc", 1},
    // a text that is one star matches every pattern
    {"java.lang.String", 0, "*", 1},
    {"a*b*c", 0, "*", 1},
};

TEST(NamePattern, MatchesByTheStarRules) {
    for (const MatchCase& c : kMatchCases) {
        Pattern p = compile(c.pattern, c.ignoreCase);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(UT_RegexpMatch(p.get(), c.text), c.expected)
            << "pattern " << c.pattern << (c.ignoreCase ? " (ignoring case)" : "") << " text " << c.text;
    }
}

TEST(NamePattern, NullTextNeverMatchesAndNullPatternCompilesToNull) {
    Pattern p = compile("*");
    EXPECT_EQ(UT_RegexpMatch(p.get(), nullptr), 0);
    EXPECT_EQ(UT_RegexpMakeExpr(nullptr, 0), nullptr);
}

TEST(NamePattern, CompiledRecordHoldsThePieces) {
    // The four stars cut the text into ab, c, an empty part, def and g. The outer two become
    // prefix and suffix, and the three between are counted as pieces, the empty one included, so a
    // walk over the pieces must expect null. The minimum length is 2 + 1 + 1 + 3 = 7.
    Pattern p = compile("ab*c**def*g", 1);
    EXPECT_EQ(p->exact, 0);
    EXPECT_STREQ(p->prefix, "ab");
    EXPECT_STREQ(p->suffix, "g");
    EXPECT_EQ(p->pieceCount, 3);
    EXPECT_STREQ(p->pieces[0], "c");
    EXPECT_EQ(p->pieces[1], nullptr) << "adjacent stars leave an absent piece";
    EXPECT_STREQ(p->pieces[2], "def");
    EXPECT_EQ(p->minimumLength, 2 + 1 + 1 + 3);
    EXPECT_EQ(p->ignoreCase, 1);

    // Without a star the record has no prefix and no pieces; only the flag and the length describe
    // it here.
    Pattern exact = compile("a.b");
    EXPECT_EQ(exact->exact, 1);
    EXPECT_EQ(exact->minimumLength, 3);
    EXPECT_EQ(exact->prefix, nullptr);
    EXPECT_EQ(exact->pieceCount, 0);

    // The two ends are not symmetric: a leading star gives an empty prefix, but a trailing star
    // gives a null suffix, so the suffix needs a null check before use.
    Pattern leading = compile("*x");
    EXPECT_STREQ(leading->prefix, "") << "a leading star leaves an empty prefix";
    Pattern trailing = compile("x*");
    EXPECT_EQ(trailing->suffix, nullptr);
}

// Two patterns that match the same names can still be different here, as the dotted and slashed
// forms show.
TEST(NamePattern, SameComparesFlagAndExactBytes) {
    Pattern a = compile("java.lang.*"), b = compile("java.lang.*"), slashed = compile("java/lang/*"),
            folded = compile("java.lang.*", 1);
    EXPECT_EQ(UT_RegexpSame(a.get(), b.get()), 1);
    EXPECT_EQ(UT_RegexpSame(a.get(), slashed.get()), 0) << "'/' and '.' differ here";
    EXPECT_EQ(UT_RegexpSame(a.get(), folded.get()), 0) << "the flags differ";
    EXPECT_EQ(UT_RegexpSameString(a.get(), "java.lang.*"), 1);
    EXPECT_EQ(UT_RegexpSameString(a.get(), "java/lang/*"), 0);
    EXPECT_EQ(UT_RegexpSameString(folded.get(), "java.lang.*"), 0)
        << "a case-insensitive pattern equals no string";
}

}  // namespace
