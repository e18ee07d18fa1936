/*
 * Feeds text through a temporary file to UT_ReadFileLine and collects the lines until it answers
 * null. Comment lines and blank lines vanish, while an overlong line comes back cut.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ut_file.h"

namespace {

// Each answer is copied before the next call and is not freed. The rewind is needed because a
// stream may not switch from writing to reading without repositioning.
std::vector<std::string> readAll(const std::string& content) {
    FILE* f = tmpfile();
    fwrite(content.data(), 1, content.size(), f);
    rewind(f);
    std::vector<std::string> lines;
    while (char* line = UT_ReadFileLine(f)) lines.push_back(line);
    fclose(f);
    return lines;
}

struct LineCase {
    const char* what;
    std::string content;
    std::vector<std::string> lines;
};

const LineCase kLineCases[] = {
    {"comment, spaces, then a line", "//skip me\n   \na b\n", {"a b"}},
    {"empty lines", "\n\nx\n\n", {"x"}},
    {"last line without an end", "a\nb", {"a", "b"}},
    {"carriage returns", "a\r\n//c\r\n  \r\nb\r\n", {"a", "b"}},
    {"only a leading // is a comment", " //kept\nx//kept\n/single\n", {" //kept", "x//kept", "/single"}},
    {"tabs are not spaces", "\t\n", {"\t"}},
    {"nothing", "", {}},
};

TEST(ReadFileLine, SkipsCommentsAndBlankLines) {
    for (const LineCase& c : kLineCases) EXPECT_EQ(readAll(c.content), c.lines) << c.what;
}

// A line longer than the 5000-byte buffer is cut at the buffer; the next call starts on the next line.
TEST(ReadFileLine, OverlongLineIsCutAndItsRestSkipped) {
    // Of the 15000 letters, 4999 fit beside the terminator and 10001 are dropped. Were they kept
    // for later calls, more than three lines would come back.
    std::string longLine(3 * UT_READ_LINE_BUFFER_SIZE, 'L');
    std::vector<std::string> lines = readAll("first\n" + longLine + "\nafter\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "first");
    EXPECT_EQ(lines[1], std::string(UT_READ_LINE_BUFFER_SIZE - 1, 'L'));
    EXPECT_EQ(lines[2], "after");
}

TEST(ReadFileLine, NullFileAnswersNull) {
    EXPECT_EQ(UT_ReadFileLine(nullptr), nullptr);
}

}  // namespace
