// The demo program under the agent with the demo client, as scripts/run-main runs it: the report
// must agree with what the program itself computes, and the program must print what it prints
// without the agent. Each JVM run has a time limit and a temporary directory of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct DemoRun {
    int status = -1;
    std::string out, err, report;
};

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// agentOptions empty: a plain JVM. reportPath: "" leaves the report on standard error; "@" puts it in
// the run's directory; anything else is used as given.
DemoRun runDemo(const std::string& agentOptions, const std::string& reportPath = "") {
    char directory[] = "/tmp/zv_demo_run_XXXXXX";
    DemoRun run;
    if (mkdtemp(directory) == nullptr) return run;
    std::string dir = directory;
    std::string options = agentOptions;
    std::string report = reportPath == "@" ? dir + "/report.txt" : reportPath;
    if (!report.empty()) options += ",-zv_demo_report=" + report;
    std::string agent = agentOptions.empty() ? "" : " '-agentpath:" ZV_AGENT "=" + options + "'";
    std::string command = "LD_LIBRARY_PATH=" ZV_DEMO_CLIENT_DIR " timeout 60 " ZV_TEST_JAVA + agent +
                          " -cp " ZV_DEMO_CLASSES " Demo >" + dir + "/out.txt 2>" + dir + "/err.txt";
    int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readText(dir + "/out.txt");
    run.err = readText(dir + "/err.txt");
    if (reportPath == "@") run.report = readText(report);
    std::system(("rm -rf " + dir).c_str());
    return run;
}

struct MethodRow {
    long long calls = -1;
    double inclusiveMs = -1;
};

// The row of a method in the table under the heading, or calls -1 when it is not there.
MethodRow row(const std::string& report, const std::string& heading, const std::string& method) {
    size_t at = report.find(heading);
    if (at == std::string::npos) return {};
    std::istringstream in(report.substr(at));
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    while (std::getline(in, line) && line.rfind("top ", 0) != 0) {
        std::istringstream fields(line);
        MethodRow r;
        std::string name;
        if (fields >> r.calls >> r.inclusiveMs >> name && name == method) return r;
    }
    return {};
}

double figure(const std::string& text, const std::string& pattern) {
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(pattern))) return -1;
    return std::stod(match[1]);
}

class DemoUnderAgent : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        plain = new DemoRun(runDemo(""));
        profiled = new DemoRun(runDemo("-zv_function=profile", "@"));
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
    ASSERT_EQ(plain->status, 0) << plain->err;
    EXPECT_EQ(profiled->status, 0) << profiled->err;
    EXPECT_NE(plain->out.find("\ndone\n"), std::string::npos) << plain->out;
    EXPECT_EQ(profiled->out, plain->out);
}

TEST_F(DemoUnderAgent, RecursiveCallCountIsWhatTheProgramCounted) {
    double counted = figure(plain->out, R"(fib\(\d+\) = \d+ in (\d+) calls)");
    ASSERT_GT(counted, 0) << plain->out;
    MethodRow compute = row(profiled->report, "methods by calls:", "Fibonacci.compute(I)J");
    EXPECT_EQ(compute.calls, static_cast<long long>(counted)) << profiled->report;
    EXPECT_EQ(row(profiled->report, "methods by inclusive time:", "Demo.main([Ljava/lang/String;)V").calls, 1)
        << profiled->report;
}

TEST_F(DemoUnderAgent, RecursionIsTimedOnceWithinTheRun) {
    double run = figure(profiled->report, R"(run time from VM init: ([\d.]+) ms)");
    ASSERT_GT(run, 0) << profiled->report;
    MethodRow compute = row(profiled->report, "methods by calls:", "Fibonacci.compute(I)J");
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
    EXPECT_GE(figure(profiled->report, R"(garbage collections: (\d+))"), 1)
        << "the program calls System.gc()";
    EXPECT_GE(figure(profiled->report, R"(classes loaded: (\d+))"), 7)
        << "the program has seven classes of its own";
}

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
        bool byCalls = std::string(heading).find("calls") != std::string::npos;
        for (size_t i = 1; i < rows.size(); ++i) {
            if (byCalls)
                EXPECT_GE(rows[i - 1].calls, rows[i].calls) << heading << " row " << i;
            else
                EXPECT_GE(rows[i - 1].inclusiveMs, rows[i].inclusiveMs) << heading << " row " << i;
        }
    }
}

TEST(DemoReportPlace, StandardErrorByDefaultAndWhenTheFileCannotBeWritten) {
    DemoRun byDefault = runDemo("-zv_function=profile");
    EXPECT_EQ(byDefault.status, 0) << byDefault.err;
    EXPECT_NE(byDefault.err.find("== zorvak demo profile =="), std::string::npos) << byDefault.err;
    EXPECT_EQ(byDefault.out.find("zorvak demo profile"), std::string::npos)
        << "the program's output stays clean";

    DemoRun unwritable = runDemo("-zv_function=profile", "/nonexistent-zv-dir/report.txt");
    EXPECT_EQ(unwritable.status, 0) << unwritable.err;
    EXPECT_NE(unwritable.err.find("zvdemo: cannot write the report to /nonexistent-zv-dir/report.txt"),
              std::string::npos)
        << unwritable.err;
    EXPECT_GE(row(unwritable.err, "methods by calls:", "Fibonacci.compute(I)J").calls, 1) << unwritable.err;
}

}  // namespace
