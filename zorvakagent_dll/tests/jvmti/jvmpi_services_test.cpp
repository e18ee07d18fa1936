// The provider's JVMPI services in real JVMs, called through the test agent's ProviderProbe natives.
#include <gtest/gtest.h>

#include "jvm_run.h"

namespace {

// Takes the id from the first METHOD line that matches class and name, so overloads are not told
// apart. The result is empty when no line matches.
std::string MethodId(const JvmRun& run, const std::string& cls, const std::string& name) {
    for (const LogLine& method : run.all("METHOD")) {
        if (method.at("class") == cls && method.at("name") == name) return method.at("id");
    }
    return "";
}

// which names the field to read, such as "first" or "last". A matching line without that field
// makes std::stoi throw, while a missing method gives -1.
int MethodLine(const JvmRun& run, const std::string& cls, const std::string& name, const char* which) {
    for (const LogLine& method : run.all("METHOD")) {
        if (method.at("class") == cls && method.at("name") == name) return std::stoi(method.at(which));
    }
    return -1;
}

TEST(JvmpiServices, CallTraceWalksTheRecursionWithLinesAndCallerIsTheCallingMethod) {
    JvmRun run = RunJvm("events=42+46+47,watch=Recursion+ProviderScenarios", {"recursion"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string down = MethodId(run, "Recursion", "down");
    std::string main = MethodId(run, "ProviderScenarios", "main");
    int trace_at = run.find("TRACE");
    ASSERT_GE(trace_at, 0);
    const LogLine& trace = run.log[trace_at];
    ASSERT_EQ(trace.at("frames"), "13") << "the native, 11 calls of down, main";
    std::vector<std::pair<std::string, int>> frames;  // words after env= and frames=: method:line
    // Each word is cut at its first colon, so a word ending in ":-1" gives the method id and line
    // -1. The order is innermost first: index 0 is the native, 1 to 11 are down, 12 is main.
    for (size_t i = 2; i < trace.words.size(); ++i) {
        size_t colon = trace.words[i].find(':');
        frames.emplace_back(trace.words[i].substr(0, colon), std::stoi(trace.words[i].substr(colon + 1)));
    }
    ASSERT_EQ(frames.size(), 13u);
    EXPECT_EQ(frames[0].second, -1) << "the innermost frame is the native itself";
    EXPECT_EQ(frames[1].second, SourceLine("Recursion.java", "ProviderProbe.callTrace"));
    for (size_t i = 1; i <= 11; ++i) EXPECT_EQ(frames[i].first, down) << "frame " << i;
    // Frame 1 is the deepest down and stands at the native call, checked above. Frames 2 to 11 are
    // each waiting for the next call of down, so they share the line of the recursive call.
    for (size_t i = 2; i <= 11; ++i)
        EXPECT_EQ(frames[i].second, SourceLine("Recursion.java", "/*down-last*/"));
    EXPECT_EQ(frames[12].first, main);
    // The line of main is only held to the range its METHOD line reports, so edits inside main do
    // not break the test.
    EXPECT_GE(frames[12].second, MethodLine(run, "ProviderScenarios", "main", "first"));
    EXPECT_LE(frames[12].second, MethodLine(run, "ProviderScenarios", "main", "last"));

    int caller = run.find("CALLER");
    ASSERT_GE(caller, 0);
    EXPECT_EQ(run.log[caller].at("method"), down) << "the frame that called the native";
}

TEST(JvmpiServices, CallTraceOfAnotherThreadIsFoundByItsEnvironment) {
    JvmRun run = RunJvm("events=33+34+42+46+47,watch=ProviderScenarios", {"monitors"});
    ASSERT_EQ(run.status, 0) << run.err;
    // This is the name javac gives a lambda body, ending in a counter over the class. Adding or
    // moving lambdas in ProviderScenarios can change the 3, and the check below then stops the
    // test.
    std::string waiter_body = MethodId(run, "ProviderScenarios", "lambda$monitors$3");
    ASSERT_FALSE(waiter_body.empty());
    int trace_at = run.find("TRACE");
    ASSERT_GE(trace_at, 0);
    const LogLine& trace = run.log[trace_at];
    EXPECT_EQ(trace.at("env"), run.log[run.find("THREAD_START", "name", "waiter")].at("env"));
    ASSERT_GE(std::stoi(trace.at("frames")), 3) << "wait, the waiter's body, Thread.run at least";
    EXPECT_EQ(trace.words[2].substr(trace.words[2].find(':')), ":-1") << "innermost: the native Object.wait";
    bool body_seen = false;
    // The body is looked for at any depth, since the number of library frames above it is not
    // fixed. Method and line must match in the same word.
    for (size_t i = 2; i < trace.words.size(); ++i) {
        if (trace.words[i] ==
            waiter_body + ":" + std::to_string(SourceLine("ProviderScenarios.java", "b.wait(60000)")))
            body_seen = true;
    }
    EXPECT_TRUE(body_seen) << "the waiter's own method at the line of its wait";
}

TEST(JvmpiServices, MonitorDumpListsOwnerContendersAndWaitersOfEachMonitor) {
    JvmRun run = RunJvm("events=33+34+42+46+47", {"monitors"});
    ASSERT_EQ(run.status, 0) << run.err;
    // MONITOR lines carry ids only, so names are resolved first: threads through their
    // THREAD_START lines, locks through their TAG lines. If two threads had the same name, the
    // later one would replace the earlier.
    std::map<std::string, std::string> thread_ids;
    for (const LogLine& start : run.all("THREAD_START")) thread_ids[start.at("name")] = start.at("thread");
    std::string lock_a = run.log[run.find("TAG", "name", "lockA")].at("id");
    std::string lock_b = run.log[run.find("TAG", "name", "lockB")].at("id");
    int dump = run.find("MONITOR_DUMP");
    ASSERT_GE(dump, 0);
    EXPECT_EQ(run.log[dump].at("well_formed"), "1") << "records parse back to the end exactly";

    int a = run.find("MONITOR", "monitor", lock_a);
    ASSERT_GE(a, 0);
    EXPECT_EQ(run.log[a].at("owner"), thread_ids["holder"]);
    EXPECT_EQ(run.log[a].at("entries"), "1");
    EXPECT_EQ(run.log[a].at("contending"), thread_ids["blocker"]);
    EXPECT_EQ(run.log[a].at("waiting"), "");
    int b = run.find("MONITOR", "monitor", lock_b);
    ASSERT_GE(b, 0);
    // An owner of "0" stands for no owner, whereas an empty contending or waiting field is an
    // empty list.
    EXPECT_EQ(run.log[b].at("owner"), "0") << "a waiter gives its monitor up";
    EXPECT_EQ(run.log[b].at("contending"), "") << "a thread in wait() is not contending";
    EXPECT_EQ(run.log[b].at("waiting"), thread_ids["waiter"]);
}

TEST(JvmpiServices, HeapDumpHoldsEveryObjectAndTheReferencesToIt) {
    JvmRun run = RunJvm("events=42+46+47,watch=Blob", {"heap"});
    ASSERT_EQ(run.status, 0) << run.err;
    int dump = run.find("HEAP_DUMP");
    ASSERT_GE(dump, 0);
    const LogLine& line = run.log[dump];
    EXPECT_EQ(line.at("well_formed"), "1");
    EXPECT_EQ(line.at("level"), "1");
    EXPECT_GT(std::stol(line.at("objects")), 1000) << "the JDK's own objects are there too";
    // A loose lower bound that holds for differing JDKs: with 10001 objects the integer division
    // gives 5000, so at least 5001 references are needed.
    EXPECT_GT(std::stol(line.at("references")), std::stol(line.at("objects")) / 2);
    EXPECT_EQ(line.at("watched_objects"), "1") << "the one Blob that was made";
    EXPECT_GE(std::stol(line.at("references_to_watched")), 1) << "the static field holds it";
}

TEST(JvmpiServices, SystemThreadRunsWithItsOwnEnvironmentAndRefusesBadPriorities) {
    JvmRun run = RunJvm("events=33+34+42+46+47", {"system"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("system 0 -1"), std::string::npos)
        << "priority 5 runs, 11 is refused: " << run.out;
    int body = run.find("SYSTEM_THREAD");
    ASSERT_GE(body, 0);
    // Two threads are requested but one body runs, so the refused priority did not start a thread
    // all the same.
    EXPECT_EQ(run.count("SYSTEM_THREAD"), 1);
    int start = run.find("THREAD_START", "name", "zv-system");
    ASSERT_GE(start, 0);
    EXPECT_EQ(run.log[start].at("env"), run.log[body].at("env")) << "the function gets its thread's JNIEnv";
    EXPECT_EQ(run.log[start].at("thread"), run.log[body].at("thread_object"));
}

// The threads scenario is listed after exit only to show that it is never reached. A nonzero
// status is the expected result here, unlike in the other tests.
TEST(JvmpiServices, ProfilerExitEndsTheVmWithItsCodeAfterShutDown) {
    JvmRun run = RunJvm("events=42+46+47", {"exit", "threads"});
    EXPECT_EQ(run.status, 3);
    // back() on an empty vector is undefined, so an empty log has to stop the test first.
    ASSERT_FALSE(run.log.empty());
    EXPECT_EQ(run.log.back().kind, "SHUT_DOWN");
    EXPECT_EQ(run.count("THREAD_START", "name", "worker-1"), 0) << "nothing runs after the exit";
}

TEST(JvmpiServices, RunGcRunsACollectionBeforeItReturns) {
    JvmRun run = RunJvm("events=42+46+47+60+61", {"rungc"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The two counts also support the order check below: find gives -1 for a missing GC_START,
    // which would count as earlier than any GC_FINISH.
    EXPECT_EQ(run.count("GC_START"), 1) << "no other collection in so short a run";
    EXPECT_EQ(run.count("GC_FINISH"), 1);
    EXPECT_LT(run.find("GC_START"), run.find("GC_FINISH"));
}

TEST(JvmpiServices, CpuTimeOfTheCurrentThreadGrowsWithWork) {
    JvmRun run = RunJvm("events=42+46+47", {"cpu"});
    ASSERT_EQ(run.status, 0) << run.err;
    long long before = 0, after = 0;
    // The 2 is the number of values sscanf converted, so output of another shape stops the test
    // before the unset zeros are compared.
    ASSERT_EQ(std::sscanf(run.out.c_str(), "cpu %lld %lld", &before, &after), 2) << run.out;
    EXPECT_GT(before, 0);
    // The times are in nanoseconds, so 1000000 is one millisecond: a first reading of 5000000
    // needs a second above 6000000.
    EXPECT_GT(after - before, 1000000) << "twenty million square roots take more than a millisecond";
}

}  // namespace
