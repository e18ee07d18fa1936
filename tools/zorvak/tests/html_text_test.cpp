// Escaping of outside text for the report pages: markup stays text, the data block of a page cannot
// be closed from inside a name, and bytes that are not UTF-8 become U+FFFD.
#include "html_text.h"

#include <gtest/gtest.h>

namespace {

// One input with the two results expected for it: as text in the page, and as a quoted JSON string
// in its data block.
struct TextCase {
    const char* what;
    std::string in;
    std::string html;
    std::string json;
};

// Input that is not valid UTF-8 gives one U+FFFD per bad byte, not per sequence: the two bytes E2
// 82 become two. The NUL case passes a length because the literal would otherwise end at the NUL.
// One literal is split before "c" because a hex escape takes in all hex digits that follow it.
const TextCase kCases[] = {
    {"markup", "<b a=\"1\">&'", "&lt;b a=&quot;1&quot;&gt;&amp;&#39;",
     "\"\\u003cb a=\\\"1\\\"\\u003e\\u0026'\""},
    {"script end", "</script><!--", "&lt;/script&gt;&lt;!--", "\"\\u003c/script\\u003e\\u003c!--\""},
    {"backslash and line end", "a\\b\nc\td",
     "a\\b\xEF\xBF\xBD"
     "c\td",
     "\"a\\\\b\\u000ac\\u0009d\""},
    {"NUL and other controls", std::string("x\0y\x7F", 4), "x\xEF\xBF\xBDy\xEF\xBF\xBD",
     "\"x\\u0000y\\u007f\""},
    {"valid multi-byte", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
     "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
    {"JavaScript line separators", "\xE2\x80\xA8\xE2\x80\xA9", "\xE2\x80\xA8\xE2\x80\xA9",
     "\"\\u2028\\u2029\""},
    {"stray continuation byte", "a\x80z", "a\xEF\xBF\xBDz", "\"a\xEF\xBF\xBDz\""},
    {"truncated sequence at the end", "a\xE2\x82", "a\xEF\xBF\xBD\xEF\xBF\xBD",
     "\"a\xEF\xBF\xBD\xEF\xBF\xBD\""},
    {"overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
    {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
     "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
     "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
};

TEST(HtmlText, EscapesForPagesAndDataBlocks) {
    for (const TextCase& c : kCases) {
        EXPECT_EQ(zvreport::htmlText(c.in), c.html) << c.what;
        std::string json;
        // The function appends and adds the quotes itself, so the string starts out empty for each
        // case.
        zvreport::appendJsonString(json, c.in);
        EXPECT_EQ(json, c.json) << c.what;
    }
}

TEST(HtmlText, NumbersAreDecimal) {
    std::string out;
    zvreport::appendNumber(out, 0);
    out += ',';
    // The largest 64-bit value would come out as -1 if it passed through a signed type, and
    // rounded if it passed through a double.
    zvreport::appendNumber(out, UINT64_MAX);
    EXPECT_EQ(out, "0,18446744073709551615");
}

}  // namespace
