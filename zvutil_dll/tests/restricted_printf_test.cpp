/*
 * Checks UT_printf against a table of formats, comparing what goes to stdout, what is reported on
 * stderr and the returned count. A character the formatter does not support is reported, yet the
 * conversion goes on with the characters after it. Pointers have a test of their own because their
 * text differs from run to run.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>

#include "ut_string.h"

namespace {

// Each case wraps its whole call in a function, since the number and types of the arguments
// differ.
struct PrintCase {
    const char* what;
    std::function<int()> print;
    std::string out;
    std::string err;
};

// For formats that take no arguments.
int p(const char* format) {
    return UT_printf(format);
}

// In %q5d the q is reported and 5d still applies, so 7 is padded to five places. In %*d the star
// takes no argument, so 5 is the value printed and 6 is left for the next %d. 2.25 is exactly
// halfway and rounds to the even digit, 2.2. A format that ends inside a conversion prints only
// the text before it, with no report.
const PrintCase kPrintCases[] = {
    {"width, precision and a null text", [] { return UT_printf("%5.2f|%s", 3.14159, (const char*)nullptr); },
     " 3.14|(null)", ""},
    {"ordinary characters", [] { return p("plain text"); }, "plain text", ""},
    {"percent", [] { return p("100%%"); }, "100%", ""},
    {"backslash pairs stand as they are", [] { return p("a\\nb\\%d"); }, "a\\nb\\%d", ""},
    {"integers", [] { return UT_printf("%d %u %x %X %c", -7, 7u, 255u, 255u, 'z'); }, "-7 7 ff FF z", ""},
    {"zero padding", [] { return UT_printf("%05d|%.3d", 42, 7); }, "00042|007", ""},
    {"long values keep their width", [] { return UT_printf("%ld %lx", LONG_MAX, ULONG_MAX); },
     std::to_string(LONG_MAX) + " ffffffffffffffff", ""},
    {"doubles", [] { return UT_printf("%e %g %.1f", 1500.0, 0.5, 2.25); }, "1.500000e+03 0.5 2.2", ""},
    {"precision on text", [] { return UT_printf("[%.3s][%6s]", "abcdef", "ab"); }, "[abc][    ab]", ""},
    {"unsupported character continues the conversion", [] { return UT_printf("%q5d|", 7); }, "    7|",
     "UT_vprintf: unsupported format specifier q\n"},
    {"an unsupported flag is reported and still applies", [] { return UT_printf("%-4d|", 7); }, "7   |",
     "UT_vprintf: unsupported format specifier -\n"},
    {"a star never reads an extra argument", [] { return UT_printf("%*d|%d", 5, 6); }, "5|6",
     "UT_vprintf: unsupported format specifier *\n"},
    {"a format ending inside a conversion", [] { return p("ab%5"); }, "ab", ""},
};

TEST(RestrictedPrintf, PrintsTheSupportedConversionsAndCountsCharacters) {
    for (const PrintCase& c : kPrintCases) {
        // Both captures end before any check runs, so failure messages do not mix with the
        // captured text.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int count = c.print();
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out, c.out) << c.what;
        EXPECT_EQ(err, c.err) << c.what;
        // Text reported on stderr does not count: the %q5d case returns 6.
        EXPECT_EQ(count, (int)c.out.size()) << c.what << ": the result is the number of characters printed";
    }
}

TEST(RestrictedPrintf, PointerPrintsAsThePlatformDoes) {
    int local = 0;
    char expected[64];
    // The C library decides how %p looks, so its own output serves as the expected text.
    snprintf(expected, sizeof expected, "%p", (void*)&local);
    testing::internal::CaptureStdout();
    UT_printf("%p", (void*)&local);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected) << "the whole 64-bit address";
}

}  // namespace
