// The whole agent in real JVMs: java -agentpath with the event-log client as the "profiler"
// library, running AdapterScenarios; the assertions read the client's log. Each run has a time limit.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Fields = std::vector<std::string>;

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Fields split(const std::string& line) {
    Fields fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '|')) fields.push_back(field);
    return fields;
}

struct JvmRun {
    int status = -1;
    std::string out, err;
    std::vector<Fields> log;

    std::vector<size_t> where(const Fields& prefix) const {
        std::vector<size_t> at;
        for (size_t i = 0; i < log.size(); ++i) {
            if (log[i].size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), log[i].begin()))
                at.push_back(i);
        }
        return at;
    }
    size_t count(const Fields& prefix) const { return where(prefix).size(); }
    long first(const Fields& prefix) const {
        auto at = where(prefix);
        return at.empty() ? -1 : static_cast<long>(at.front());
    }
};

JvmRun runScenarios(const std::string& options, const std::string& jvmFlags = "", const std::string& events = "") {
    char directory[] = "/tmp/zv_adapter_jvm_XXXXXX";
    JvmRun run;
    if (mkdtemp(directory) == nullptr) return run;
    std::string dir = directory;
    std::string command = (events.empty() ? "" : "ZV_ADAPTER_EVENTS=" + events + " ") + "ZV_ADAPTER_LOG=" + dir + "/events.log LD_LIBRARY_PATH=" ZV_LOG_CLIENT_DIR
                          " timeout 120 " ZV_TEST_JAVA " " + jvmFlags + " '-agentpath:" ZV_AGENT "=" + options +
                          "' -cp " ZV_TEST_CLASSES " AdapterScenarios " ZV_TWIN_CLASSES " 50 >" + dir +
                          "/out.txt 2>" + dir + "/err.txt";
    int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readText(dir + "/out.txt");
    run.err = readText(dir + "/err.txt");
    std::istringstream lines(readText(dir + "/events.log"));
    for (std::string line; std::getline(lines, line);) run.log.push_back(split(line));
    std::system(("rm -rf " + dir).c_str());
    return run;
}

// The line of the program's source that holds the marker.
int sourceLine(const std::string& marker) {
    std::istringstream in(readText(ZV_TEST_JAVA_SOURCES "/AdapterScenarios.java"));
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        if (text.find(marker) != std::string::npos) return line;
    }
    return -1;
}

class AgentInJvm : public ::testing::Test {
protected:
    static void SetUpTestSuite() { run = new JvmRun(runScenarios("-zv_function=profile")); }
    static void TearDownTestSuite() { delete run; }
    static JvmRun* run;
};
JvmRun* AgentInJvm::run = nullptr;

TEST_F(AgentInJvm, TheProgramRunsToItsEnd) {
    EXPECT_EQ(run->status, 0) << run->err;
    EXPECT_NE(run->out.find("recursion 50 8"), std::string::npos) << run->out << run->err;
    EXPECT_EQ(run->count({"ready"}), 1u) << "the holder was set up with its natives";
}

TEST_F(AgentInJvm, VmInitComesBeforeTheProgramAndProgramExitIsLast) {
    ASSERT_FALSE(run->log.empty());
    long init = run->first({"vm_init"});
    ASSERT_GE(init, 0);
    EXPECT_LT(init, run->first({"class", "AdapterScenarios"}));
    EXPECT_LT(init, run->first({"thread_start", "named-worker"}));
    EXPECT_EQ(run->count({"program_exit"}), 1u);
    EXPECT_EQ(run->log.back(), Fields{"program_exit"});
}

TEST_F(AgentInJvm, ClassesArriveWithMethodsAndLineRanges) {
    ASSERT_EQ(run->count({"class", "AdapterScenarios", "AdapterScenarios.java"}), 1u);
    auto down = run->where({"method", "AdapterScenarios", "down(I)I"});
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(run->log[down[0]][3], std::to_string(sourceLine("return n == 0 ?"))) << "first line of down";
    EXPECT_EQ(run->log[down[0]][4], "1") << "down spans one line";
    auto main = run->where({"method", "AdapterScenarios", "main([Ljava/lang/String;)V"});
    ASSERT_EQ(main.size(), 1u);
    int first = sourceLine("loadTwins(args[0]);");
    int last = sourceLine("// end of main");  // the implicit return
    EXPECT_EQ(run->log[main[0]][3], std::to_string(first));
    EXPECT_EQ(run->log[main[0]][4], std::to_string(last - first + 1));
    EXPECT_EQ(run->count({"class", "Twin", "Twin.java", "2"}), 1u);
    EXPECT_EQ(run->count({"class", "Twin (2)", "Twin.java", "2"}), 1u) << "the second Twin is numbered";
    EXPECT_GT(run->count({"class", "java/lang/Object"}), 0u) << "early classes are reported too";
}

TEST_F(AgentInJvm, ThreadsArriveWithTheirNamesAndStartsPairWithEnds) {
    for (const char* name : {"named-worker", "contender", "waiter"}) {
        EXPECT_EQ(run->count({"thread_start", name}), 1u) << name;
        EXPECT_EQ(run->count({"thread_end", name}), 1u) << name;
        EXPECT_LT(run->first({"thread_start", name}), run->first({"thread_end", name})) << name;
    }
    EXPECT_EQ(run->count({"thread_start", "main"}), 1u);
    std::multiset<std::string> started, ended;
    for (const Fields& f : run->log) {
        if (f[0] == "thread_start") started.insert(f[1]);
        if (f[0] == "thread_end") ended.insert(f[1]);
    }
    for (const std::string& name : ended) EXPECT_GT(started.count(name), 0u) << "an end without a start: " << name;
}

TEST_F(AgentInJvm, ContentionAndWaitsAppearOnTheirMonitors) {
    auto enter = run->where({"contended_enter"});
    auto entered = run->where({"contended_entered"});
    ASSERT_FALSE(enter.empty());
    ASSERT_FALSE(entered.empty());
    const Fields& e = run->log[enter[0]];
    EXPECT_EQ(e[2], "contender");
    long matching = run->first({"contended_entered", e[1], "contender"});
    EXPECT_GT(matching, static_cast<long>(enter[0])) << "the contender gets the monitor it waited for";

    long wait = -1;
    for (size_t i = 0; i < run->log.size() && wait < 0; ++i) {
        const Fields& f = run->log[i];
        if (f[0] == "wait" && f.size() == 4 && f[3] == "waiter") wait = static_cast<long>(i);
    }
    ASSERT_GE(wait, 0) << "the waiter's wait";
    const Fields& w = run->log[static_cast<size_t>(wait)];
    EXPECT_EQ(w[2], "4321") << "with its time-out";
    EXPECT_GT(run->first({"waited", w[1], "4321", "waiter"}), wait) << "and its end, on the same monitor";
    EXPECT_NE(w[1], e[1]) << "the wait lock is another monitor than the contended one";
}

TEST_F(AgentInJvm, CollectionsStartAndFinishInPairs) {
    int open = 0, pairs = 0;
    for (const Fields& f : run->log) {
        if (f[0] == "gc_start") {
            EXPECT_EQ(open, 0) << "a start inside a collection";
            open = 1;
        } else if (f[0] == "gc_finish") {
            EXPECT_EQ(open, 1) << "a finish without a start";
            open = 0;
            ++pairs;
        }
    }
    EXPECT_EQ(open, 0);
    EXPECT_GE(pairs, 1) << "System.gc() collects";
}

TEST_F(AgentInJvm, RecursiveEntriesAndExitsMatchTheCalls) {
    // main: down(50) is 51 calls; named-worker: down(3) is 4; contender: down(1) is 2.
    EXPECT_EQ(run->count({"calls", "AdapterScenarios.down", "57", "57"}), 1u);
    EXPECT_EQ(run->count({"calls", "AdapterScenarios.main", "1", "1"}), 1u);
}

// Every event but method exit: the VM's own method-exit posting trips the local-reference check
// (an agent whose exit callback is empty shows the same), so with it on no warning could be ours.
TEST(AgentInJvmChecked, RunsCleanUnderCheckJni) {
    JvmRun checked = runScenarios("-zv_function=profile", "-Xcheck:jni", "0,1,4,5,6,11,12,14,15,16,17,27,28,29");
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_EQ(checked.err.find("WARNING"), std::string::npos) << checked.err;
    EXPECT_EQ(checked.out.find("WARNING"), std::string::npos) << checked.out;
    EXPECT_EQ(checked.log.empty() ? "" : checked.log.back()[0], "program_exit");
}

}  // namespace
