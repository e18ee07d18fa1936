// The whole agent in real JVMs: java -agentpath with the event-log client as the "profiler"
// library, running AdapterScenarios; the assertions read the client's log. Each run has a time limit.
#include <gtest/gtest.h>

#include <set>

#include "adapter_jvm_launch.h"

namespace {

// An empty events text leaves ZV_ADAPTER_EVENTS out of the environment altogether. The "50" among
// the program's arguments is the depth of main's recursion, on which the call counts below rest.
JvmRun runScenarios(const std::string& options, const std::vector<std::string>& jvmFlags = {},
                    const std::string& events = "") {
    JavaLaunch launch;
    launch.clientDir = ZV_LOG_CLIENT_DIR;
    launch.options = options;
    launch.classPath = ZV_TEST_CLASSES;
    launch.arguments = {"AdapterScenarios", ZV_TWIN_CLASSES, "50"};
    launch.jvmFlags = jvmFlags;
    if (!events.empty()) launch.environment = {"ZV_ADAPTER_EVENTS=" + events};
    return runJava(launch);
}

// Expected line numbers are looked up by a piece of source text at run time, so an edit that moves
// lines in AdapterScenarios.java does not break the tests, while one that changes a marker does.
int scenarioLine(const std::string& marker) {
    return markerLine(ZV_TEST_JAVA_SOURCES "/AdapterScenarios.java", marker);
}

// One JVM run serves all the tests of this fixture. It is started once for the suite, owned by the
// static pointer and deleted at the end, so the tests must treat it as read-only.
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
    // A prefix that no record matches gives -1. With init known to be 0 or more, the comparisons
    // below therefore also fail when the class or thread record is absent.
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
    // Method records hold the class in field 1, name and descriptor in field 2, the first line in
    // field 3 and the number of lines in field 4.
    EXPECT_EQ(run->log[down[0]][3], std::to_string(scenarioLine("return n == 0 ?"))) << "first line of down";
    EXPECT_EQ(run->log[down[0]][4], "1") << "down spans one line";
    auto main = run->where({"method", "AdapterScenarios", "main([Ljava/lang/String;)V"});
    ASSERT_EQ(main.size(), 1u);
    int first = scenarioLine("loadTwins(args[0]);");
    int last = scenarioLine("// end of main");  // the implicit return
    EXPECT_EQ(run->log[main[0]][3], std::to_string(first));
    EXPECT_EQ(run->log[main[0]][4], std::to_string(last - first + 1));
    EXPECT_EQ(run->count({"class", "Twin", "Twin.java", "2"}), 1u);
    // Two classes with one name keep separate records, told apart by the suffix; were they merged,
    // the plain name would be there twice or the numbered one missing.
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
    // The check runs in one direction and by name: an end needs some start of that name. A start
    // without an end is accepted, as a thread may still be running when the program exits.
    for (const std::string& name : ended)
        EXPECT_GT(started.count(name), 0u) << "an end without a start: " << name;
}

TEST_F(AgentInJvm, ContentionAndWaitsAppearOnTheirMonitors) {
    auto enter = run->where({"contended_enter"});
    auto entered = run->where({"contended_entered"});
    ASSERT_FALSE(enter.empty());
    ASSERT_FALSE(entered.empty());
    const Fields& e = run->log[enter[0]];
    EXPECT_EQ(e[2], "contender");
    // Fields 1 and 2 are the monitor and the thread. Searching with the same monitor pairs this
    // record with the enter above, and an index beyond enter[0] also rules out the -1 of no match.
    long matching = run->first({"contended_entered", e[1], "contender"});
    EXPECT_GT(matching, static_cast<long>(enter[0])) << "the contender gets the monitor it waited for";

    long wait = -1;
    // The loop stops at the first wait by "waiter". The size test comes before f[3] is read, since
    // a shorter record has no such field.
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

TEST_F(AgentInJvm, ClientTableServicesAnswerInTheVm) {
    auto memory = run->where({"memory"});
    ASSERT_EQ(memory.size(), 1u);
    // at() throws on a record with too few fields, which fails the test instead of reading past
    // the vector's end.
    long free = std::stol(run->log[memory[0]].at(1));
    long total = std::stol(run->log[memory[0]].at(2));
    EXPECT_GT(free, 0);
    EXPECT_GE(total, free);
    auto dump = run->where({"heap_dump", "init"});
    ASSERT_EQ(dump.size(), 1u) << "the heap dump arrives synchronously with its name";
    EXPECT_GT(std::stol(run->log[dump[0]].at(2)), 0);
    auto trace = run->where({"trace", "contender"});
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_GE(std::stoi(run->log[trace[0]].at(2)), 2) << "the lambda and Thread.run at least";
    // rfind with position 0 can match at the start alone, so this is a prefix test; whatever
    // follows the second dollar sign in the lambda's name is left open.
    EXPECT_EQ(run->log[trace[0]].at(3).rfind("lambda$contend$", 0), 0u)
        << "the innermost frame is the contending lambda: " << run->log[trace[0]].at(3);
}

TEST_F(AgentInJvm, CollectionsStartAndFinishInPairs) {
    // A two-state tracker, 0 outside a collection and 1 inside. The state is assigned rather than
    // counted up and down, so one stray record does not make the later pairs fail too.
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

TEST(AgentInJvmLater, MethodEventsSwitchedOnAtVmInitDeliverEveryCall) {
    JavaLaunch launch;
    launch.clientDir = ZV_LOG_CLIENT_DIR;
    launch.options = "-zv_function=profile";
    launch.classPath = ZV_TEST_CLASSES;
    launch.arguments = {"AdapterScenarios", ZV_TWIN_CLASSES, "50"};
    // With this variable the client asks for method events at VM initialisation instead of
    // earlier. The expected 57 is the same as in the shared run, so not one of the early calls may
    // be lost.
    launch.environment = {"ZV_ADAPTER_METHODS_AT_INIT=1"};
    JvmRun later = runJava(launch);
    ASSERT_EQ(later.status, 0) << later.err;
    EXPECT_EQ(later.count({"calls", "AdapterScenarios.down", "57", "57"}), 1u)
        << "the VM grants method events only while it loads: the agent must have taken them then";
}

// Every event but method exit: the VM's own method-exit posting trips the local-reference check
// (an agent whose exit callback is empty shows the same), so with it on no warning could be ours.
TEST(AgentInJvmChecked, RunsCleanUnderCheckJni) {
    // The list holds 1, the number for method entry, but not 2, the one for method exit.
    JvmRun checked =
        runScenarios("-zv_function=profile", {"-Xcheck:jni"}, "0,1,4,5,6,10,11,12,14,15,16,17,27,28,29");
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_EQ(checked.err.find("WARNING"), std::string::npos) << checked.err;
    EXPECT_EQ(checked.out.find("WARNING"), std::string::npos) << checked.out;
    // The guard keeps back() away from an empty log, where calling it is undefined.
    EXPECT_EQ(checked.log.empty() ? "" : checked.log.back()[0], "program_exit");
}

}  // namespace
