// The report's text: totals, thread names in start order, both rankings with their ties and their
// length limit, and the display names of methods.
#include "demo_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zvdemo::DemoReport;
using zvdemo::MethodLine;

// Returns what write prints, caught in a memory stream.
std::string written(const DemoReport& report, std::vector<MethodLine> methods) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    report.write(out, std::move(methods));
    // Closing the stream brings buffer and size up to date, so the text is copied only afterwards;
    // the buffer then has to be freed here.
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// The method names of the table that follows the heading, in order.
std::vector<std::string> table(const std::string& text, const std::string& heading) {
    std::vector<std::string> names;
    // If the heading is missing, find returns npos and substr throws, so a wrong heading cannot
    // pass for an empty table.
    std::istringstream in(text.substr(text.find(heading)));
    std::string line;
    std::getline(in, line);  // heading
    std::getline(in, line);  // column titles
    // The next table's heading, which also begins with "top ", ends this one. A name is what
    // follows the last space of its row, so this works for names without spaces.
    while (std::getline(in, line) && line.rfind("top ", 0) != 0)
        names.push_back(line.substr(line.rfind(' ') + 1));
    return names;
}

TEST(DemoReport, TotalsAndThreadsInStartOrder) {
    DemoReport report;
    for (int i = 0; i < 3; ++i) report.classLoaded();
    report.threadStarted("main");
    report.threadStarted("demo-text");
    report.threadStarted(nullptr);
    report.threadEnded();
    report.collectionStarted(1000);
    // The two collections last 3000000 and 1000000 nanoseconds, which add up to the 4.000 ms
    // expected below.
    report.collectionFinished(3001000);
    report.collectionStarted(5000000);
    report.collectionFinished(6000000);
    std::string text = written(report, {});
    EXPECT_NE(text.find("classes loaded: 3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("garbage collections: 2 (4.000 ms)\n"), std::string::npos) << text;
    EXPECT_NE(
        text.find("threads seen: 3 (1 ended)\n  thread: main\n  thread: demo-text\n  thread: (unnamed)\n"),
        std::string::npos)
        << text;
    // With no methods the headings are still printed, and the second one follows the column titles
    // directly.
    EXPECT_TRUE(table(text, "top 0 methods by calls").empty());
}

TEST(DemoReport, FinishWithoutStartAddsNoTime) {
    DemoReport report;
    // Collections are counted at their start, so a lone finish leaves the count at 0 as well as
    // the time.
    report.collectionFinished(500);
    EXPECT_NE(written(report, {}).find("garbage collections: 0 (0.000 ms)"), std::string::npos);
}

// B and C tie at 5 calls, and B and D tie at 900 nanoseconds; in both tables the name decides. The
// methods are given out of order, so neither ranking can come from the input order.
TEST(DemoReport, RanksByCallsAndByTimeWithTiesByName) {
    DemoReport report;
    std::vector<MethodLine> methods = {
        {"C.c()V", 5, 100},
        {"A.a()V", 9, 10},
        {"B.b()V", 5, 900},
        {"D.d()V", 1, 900},
    };
    std::string text = written(report, methods);
    EXPECT_EQ(table(text, "top 4 methods by calls"),
              (std::vector<std::string>{"A.a()V", "B.b()V", "C.c()V", "D.d()V"}));
    EXPECT_EQ(table(text, "top 4 methods by inclusive time"),
              (std::vector<std::string>{"B.b()V", "D.d()V", "C.c()V", "A.a()V"}));
    // The 10 nanoseconds of A round to 0.000 ms. The spaces matter too: they pin the column widths
    // of 12 and 14.
    EXPECT_NE(text.find("             9          0.000  A.a()V"), std::string::npos)
        << "nanoseconds shown as ms:\n"
        << text;
}

TEST(DemoReport, ShowsAtMostFifteenMethods) {
    std::vector<MethodLine> methods;
    // Method i has i calls and 100 - i nanoseconds, so the two rankings run in opposite
    // directions: by calls from m19 down to m5, by time from m0 on.
    for (int i = 0; i < 20; ++i)
        methods.push_back({"M.m" + std::to_string(i) + "()V", uint64_t(i), uint64_t(100 - i)});
    std::string text = written(DemoReport(), methods);
    std::vector<std::string> byCalls = table(text, "top 15 methods by calls");
    // The size is asserted first, because front and back need a vector that is not empty.
    ASSERT_EQ(byCalls.size(), 15u);
    EXPECT_EQ(byCalls.front(), "M.m19()V");
    EXPECT_EQ(byCalls.back(), "M.m5()V");
    std::vector<std::string> byTime = table(text, "top 15 methods by inclusive time");
    ASSERT_EQ(byTime.size(), 15u);
    EXPECT_EQ(byTime.front(), "M.m0()V");
}

TEST(MethodDisplayName, DottedClassNameMethodAndDescriptor) {
    ZVAPI_Class owner = {};
    owner.name = "java/lang/String";
    ZVAPI_Method method = {};
    method.name = "charAt";
    method.descriptor = "(I)C";
    method.owner = &owner;
    EXPECT_EQ(zvdemo::methodDisplayName(&method), "java.lang.String.charAt(I)C");
    // Without an owner the class shows as "?", and without a descriptor nothing follows the method
    // name.
    method.owner = nullptr;
    method.descriptor = nullptr;
    EXPECT_EQ(zvdemo::methodDisplayName(&method), "?.charAt");
}

}  // namespace
