// The demo program under the agent with the demo client, as scripts/run-main runs it: the report
// must agree with what the program itself computes, and the program must print what it prints
// without the agent. Each JVM run has a time limit and a temporary directory of its own.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "zv_test/java_run.h"
#include "zv_test/temp_directory.h"
#include "zv_test/text_file.h"

namespace {

// What one JVM run left behind. A status of -1 means that it did not exit by itself or was never
// started.
struct DemoRun {
    int status = -1;
    std::string out, err, report;
};

// agentOptions empty: a plain JVM. "{report}" in the options stands for a file in the run's own
// directory, which is read back after the run.
DemoRun runDemo(const std::string& agentOptions) {
    DemoRun run;
    zv_test::TempDirectory dir("demo_run");
    // Without a directory nothing is started, and the status of -1 makes the callers' status
    // checks fail.
    if (dir.path().empty()) return run;
    std::string options = agentOptions;
    const std::string placeholder = "{report}";
    if (size_t at = options.find(placeholder); at != std::string::npos)
        options.replace(at, placeholder.size(), dir / "report.txt");
    zv_test::JavaCommand java;
    // The dynamic loader searches this folder, so that the client library can be found by name.
    java.environment = {"LD_LIBRARY_PATH=" ZV_DEMO_CLIENT_DIR};
    if (!options.empty()) {
        java.agent = ZV_AGENT;
        java.agentOptions = options;
    }
    java.classPath = ZV_DEMO_CLASSES;
    java.arguments = {"Demo"};
    zv_test::ProcessResult result = zv_test::runJava(java);
    run.status = result.exited ? result.status : -1;
    run.out = result.out;
    // After a timeout the description takes the place of the error text, so the failure messages
    // that print err tell what happened.
    run.err = result.timedOut ? result.describe() : result.err;
    // The file lies in the run's own directory, so it is read before dir goes out of scope.
    run.report = zv_test::readText(dir / "report.txt");
    return run;
}

// One parsed table row. The -1 defaults cannot be mistaken for real figures, which are 0 or more.
struct MethodRow {
    long long calls = -1;
    double inclusiveMs = -1;
};

// The row of a method in the table under the heading, or calls -1 when it is not there.
MethodRow row(const std::string& report, const std::string& heading, const std::string& method) {
    // The heading may leave out its beginning: "methods by calls:" is found whatever number
    // follows "top".
    size_t at = report.find(heading);
    if (at == std::string::npos) return {};
    std::istringstream in(report.substr(at));
    std::string line;
    // The first line read is the rest of the heading, the second the column titles.
    std::getline(in, line);
    std::getline(in, line);
    while (std::getline(in, line) && line.rfind("top ", 0) != 0) {
        std::istringstream fields(line);
        MethodRow r;
        std::string name;
        // The whole name must match, descriptor included, so overloads of a method are told apart.
        if (fields >> r.calls >> r.inclusiveMs >> name && name == method) return r;
    }
    return {};
}

// The number in the pattern's first group, or -1 when the text does not match, so a check for a
// positive value also catches a missing line.
double figure(const std::string& text, const std::string& pattern) {
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(pattern))) return -1;
    return std::stod(match[1]);
}

// Runs the program once without the agent and once with it, before the first test. The tests share
// both results and only read them, so each can look at a different side of the same pair without
// starting more JVMs.
class DemoUnderAgent : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        plain = new DemoRun(runDemo(""));
        profiled = new DemoRun(runDemo("-zv_function=profile,-zv_demo_report={report}"));
    }
    static void TearDownTestSuite() {
        delete plain;
        delete profiled;
    }
    static DemoRun* plain;
    static DemoRun* profiled;
};
DemoRun* DemoUnderAgent::plain = nullptr;
DemoRun* DemoUnderAgent::profiled = nullptr;

TEST_F(DemoUnderAgent, ProgramOutputIsUnchanged) {
    // The plain run must succeed first, since it is the measure for the other. The search for
    // "done" then shows that the program reached that point, so two equally empty outputs cannot
    // pass.
    ASSERT_EQ(plain->status, 0) << plain->err;
    EXPECT_EQ(profiled->status, 0) << profiled->err;
    EXPECT_NE(plain->out.find("\ndone\n"), std::string::npos) << plain->out;
    EXPECT_EQ(profiled->out, plain->out);
}

TEST_F(DemoUnderAgent, RecursiveCallCountIsWhatTheProgramCounted) {
    // The program prints its own count: from a line such as "fib(5) = 5 in 15 calls" the group
    // takes 15. It is read from the plain run, so the expected value does not depend on the agent.
    double counted = figure(plain->out, R"(fib\(\d+\) = \d+ in (\d+) calls)");
    ASSERT_GT(counted, 0) << plain->out;
    MethodRow compute = row(profiled->report, "methods by calls:", "Fibonacci.compute(I)J");
    // The row is found only if the method is among the top 15; otherwise calls is -1 and the
    // comparison fails.
    EXPECT_EQ(compute.calls, static_cast<long long>(counted)) << profiled->report;
    EXPECT_EQ(row(profiled->report, "methods by inclusive time:", "Demo.main([Ljava/lang/String;)V").calls, 1)
        << profiled->report;
}

TEST_F(DemoUnderAgent, RecursionIsTimedOnceWithinTheRun) {
    // This spans VM init to the writing of the report, which makes it an upper limit for the time
    // of one method on one thread.
    double run = figure(profiled->report, R"(run time from VM init: ([\d.]+) ms)");
    ASSERT_GT(run, 0) << profiled->report;
    MethodRow compute = row(profiled->report, "methods by calls:", "Fibonacci.compute(I)J");
    // Here -1 would mean that the method has no row in the table.
    ASSERT_GE(compute.calls, 0) << profiled->report;
    EXPECT_GT(compute.inclusiveMs, 0);
    EXPECT_LE(compute.inclusiveMs, run) << "nested activations charged again would exceed the whole run";
    MethodRow main = row(profiled->report, "methods by inclusive time:", "Demo.main([Ljava/lang/String;)V");
    EXPECT_GE(main.inclusiveMs, compute.inclusiveMs) << "main contains the recursion";
    EXPECT_LE(main.inclusiveMs, run);
}

TEST_F(DemoUnderAgent, ThreadsClassesAndCollectionsAreCounted) {
    for (const char* name : {"main", "demo-shapes", "demo-text"})
        EXPECT_NE(profiled->report.find("\n  thread: " + std::string(name) + "\n"), std::string::npos)
            << name << "\n"
            << profiled->report;
    // Only lower limits are checked here and below, because the JVM may collect and load classes
    // on its own account too.
    EXPECT_GE(figure(profiled->report, R"(garbage collections: (\d+))"), 1)
        << "the program calls System.gc()";
    EXPECT_GE(figure(profiled->report, R"(classes loaded: (\d+))"), 7)
        << "the program has seven classes of its own";
}

// Checks the order as printed. Times are rounded to three decimals, so neighbours may show equal
// values, which the comparisons allow.
TEST_F(DemoUnderAgent, TablesHoldFifteenRankedRows) {
    for (const char* heading : {"top 15 methods by calls:", "top 15 methods by inclusive time:"}) {
        size_t at = profiled->report.find(heading);
        ASSERT_NE(at, std::string::npos) << heading << "\n" << profiled->report;
        std::istringstream in(profiled->report.substr(at));
        std::string line;
        std::getline(in, line);
        std::getline(in, line);
        std::vector<MethodRow> rows;
        while (std::getline(in, line) && line.rfind("top ", 0) != 0) {
            std::istringstream fields(line);
            MethodRow r;
            if (fields >> r.calls >> r.inclusiveMs) rows.push_back(r);
        }
        ASSERT_EQ(rows.size(), 15u) << heading;
        // The heading tells which column the table is ranked by; the other column may be in any
        // order.
        bool byCalls = std::string(heading).find("calls") != std::string::npos;
        for (size_t i = 1; i < rows.size(); ++i) {
            if (byCalls)
                EXPECT_GE(rows[i - 1].calls, rows[i].calls) << heading << " row " << i;
            else
                EXPECT_GE(rows[i - 1].inclusiveMs, rows[i].inclusiveMs) << heading << " row " << i;
        }
    }
}

struct PlaceCase {
    const char* options;
    bool inFile;          // the report lands in the run's file, else on standard error
    const char* message;  // the client's complaint on standard error, or ""
};

// The first two cases need no complaint: one names no file at all, the other a file that can be
// written. The last two, an option without a value and a path in a folder that is not there, must
// each give a message and still deliver the report on standard error.
const PlaceCase kPlaces[] = {
    {"-zv_function=profile", false, ""},
    {"-zv_demo_report={report},-zv_function=profile", true, ""},  // the word keeps a trailing comma
    {"-zv_function=profile,-zv_demo_report", false,
     "zvdemo: -zv_demo_report names no file; the report goes to standard error"},
    {"-zv_function=profile,-zv_demo_report=/nonexistent-zv-dir/report.txt", false,
     "zvdemo: cannot write the report to /nonexistent-zv-dir/report.txt"},
};

// Shows a failing case by its option string.
void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.options;
}

class DemoReportPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(DemoReportPlace, ReportGoesToTheFileOrElseStandardError) {
    const PlaceCase& c = GetParam();
    DemoRun run = runDemo(c.options);
    ASSERT_EQ(run.status, 0) << run.err;
    // The same row is looked for in either place, so the fallback must carry a real report and not
    // just the complaint.
    const std::string& report = c.inFile ? run.report : run.err;
    EXPECT_GE(row(report, "methods by calls:", "Fibonacci.compute(I)J").calls, 1) << c.options << "\n"
                                                                                  << run.err;
    // A report that went to the file must not appear on standard error as well.
    if (c.inFile) {
        EXPECT_EQ(run.err.find("zorvak demo profile"), std::string::npos) << run.err;
    }
    // The message is searched for as a part of the text, because the system's reason follows the
    // path and the report follows that.
    if (*c.message != '\0') {
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_EQ(run.out.find("zorvak demo profile"), std::string::npos) << "the program's output stays clean";
}

// No name function is given, so GoogleTest numbers the cases from 0 in the order of kPlaces.
INSTANTIATE_TEST_SUITE_P(Places, DemoReportPlace, ::testing::ValuesIn(kPlaces));

}  // namespace
