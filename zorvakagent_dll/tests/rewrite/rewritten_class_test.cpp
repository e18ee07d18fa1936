// The rewritten-class path in real JVMs: the rewriting client instruments the program's classes as
// they load (package rw, version-49 classes, -Xverify:all), and the AgentInfo natives report what ran,
// also from a class whose loader sees only the boot class path.
// The same program runs without the agent (its output is the reference) and on the JVMTI
// method-event path with nothing rewritten (its counts must agree).
#include <gtest/gtest.h>

#include "rewrite_run.h"

namespace {

using rewrite_test::Fields;
using rewrite_test::Launch;
using rewrite_test::ProgramRun;

// The client switches method events to the natives when it rewrites; without a prefix they stay on
// the profiler interface.
const char kRewrittenOptions[] = "-zv_function=coverage";
const char kMethodEventOptions[] = "-zv_function=coverage";

// One row of the reference table. klass and method are matched as text against fields 1 and 2 of
// the log's "calls" rows, so the class is written with slashes and the method carries its
// descriptor.
struct Expected {
    const char* klass;
    const char* method;
    long calls;
};

// depth: 11 calls from main, 21 and 22 from the two workers.
const Expected kCalls[] = {
    {"rw/RewriteProgram", "main([Ljava/lang/String;)V", 1},
    {"rw/RewriteProgram", "depth(I)I", 54},
    {"rw/RewriteProgram", "classify(I)Ljava/lang/String;", 7},
    {"rw/RewriteProgram", "parseOr(Ljava/lang/String;I)I", 2},
    {"rw/RewriteProgram", "spin(I)I", 3},
    {"rw/Tally", "<clinit>()V", 1},
    {"rw/Tally", "<init>(I)V", 1},
    {"rw/Tally", "add(I)V", 4},
    {"rw/Tally", "total()I", 1},
    {"rw/Worker", "<clinit>()V", 1},
    {"rw/Worker", "<init>(I)V", 2},
    {"rw/Worker", "run()V", 2},
    {"rw/Worker", "finished()Ljava/lang/String;", 1},
    {"rw/island/Island", "triple(I)I", 1},
};

// The three JVM runs are started once and shared, so the tests must only read them; a test that
// changed a run would affect those after it.
class RewrittenClasses : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // An empty agentOptions makes runProgram leave the agent out, so this run is the
        // uninstrumented reference. The JVM flags are the same in all three runs, which leaves the
        // agent and the prefix as the only differences.
        plain = new ProgramRun(rewrite_test::runProgram({"", "", {"-Xverify:all"}}));
        rewritten = new ProgramRun(rewrite_test::runProgram({kRewrittenOptions, "rw/", {"-Xverify:all"}}));
        methodEvents = new ProgramRun(rewrite_test::runProgram({kMethodEventOptions, "", {"-Xverify:all"}}));
    }
    static void TearDownTestSuite() {
        delete plain;
        delete rewritten;
        delete methodEvents;
    }

    // Looks up the rows of kCalls in the run's log and compares entries and exits separately, so a
    // method entered but not left shows up. An ASSERT here returns from this helper only: the rows
    // after it go unchecked, but the calling test carries on.
    static void expectCalls(const ProgramRun& run, const char* path) {
        for (const Expected& e : kCalls) {
            Fields row = run.only({"calls", e.klass, e.method});
            // A count row has five fields: "calls", class, method, entries, exits. Checking the
            // size first keeps row[3] and row[4] in range when the lookup gives no such row.
            ASSERT_EQ(row.size(), 5u) << path << ": no single count for " << e.klass << "." << e.method;
            EXPECT_EQ(row[3], std::to_string(e.calls))
                << path << ": entries of " << e.klass << "." << e.method;
            EXPECT_EQ(row[4], std::to_string(e.calls)) << path << ": exits of " << e.klass << "." << e.method;
        }
    }

    static ProgramRun* plain;
    static ProgramRun* rewritten;
    static ProgramRun* methodEvents;
};
ProgramRun* RewrittenClasses::plain = nullptr;
ProgramRun* RewrittenClasses::rewritten = nullptr;
ProgramRun* RewrittenClasses::methodEvents = nullptr;

TEST_F(RewrittenClasses, TheProgramsOutputIsUnchanged) {
    ASSERT_EQ(plain->status, 0) << plain->err;
    // Pinning the literal text as well keeps two runs that are wrong in the same way from passing
    // as equal.
    EXPECT_EQ(plain->out,
              "depth 10\nzero one two zero one two zero\nparsed 42\nspun -2\ntally 15 of 1\n"
              "workers 2 deepest 21\nuntouched 42\nisland 42 true\n");
    EXPECT_EQ(rewritten->status, 0) << rewritten->err;
    EXPECT_EQ(rewritten->out, plain->out) << rewritten->err;
    // A class that fails verification raises java.lang.VerifyError, whose name contains "Error",
    // so the search finds it even if the program ended with status 0.
    for (const char* trouble : {"Error", "Exception"})
        EXPECT_EQ(rewritten->err.find(trouble), std::string::npos)
            << "the verifier accepts every rewritten class\n"
            << rewritten->err;
    // back() on an empty log would be undefined, hence the ASSERT. The exit row must come last, so
    // a log cut short fails too.
    ASSERT_FALSE(rewritten->log.empty());
    EXPECT_EQ(rewritten->log.back(), Fields{"program_exit"});
}

TEST_F(RewrittenClasses, OnlyClassesOfThePrefixAreRewritten) {
    EXPECT_EQ(rewritten->only({"ready"}), (Fields{"ready", "com/vdx/zorvak/agentinfo/AgentInfo"}))
        << "the client calls the holder class that the interface table names";
    // The method count can exceed what kCalls lists: 6 against 5 for rw/RewriteProgram, 2 against
    // 1 for rw/island/Island.
    const struct {
        const char* klass;
        const char* methods;
    } classes[] = {
        {"rw/RewriteProgram", "6"}, {"rw/Tally", "4"}, {"rw/Worker", "4"}, {"rw/island/Island", "2"}};
    for (const auto& c : classes)
        EXPECT_EQ(rewritten->only({"rewritten", c.klass}), (Fields{"rewritten", c.klass, c.methods, "0"}))
            << c.klass;
    // The four classes have been matched one by one above, so a total of 4 leaves no room for a
    // fifth.
    EXPECT_EQ(rewritten->rows({"rewritten"}).size(), 4u) << "other/Untouched and the JDK stay as they are";
    EXPECT_TRUE(rewritten->rows({"refused"}).empty());
    EXPECT_TRUE(rewritten->rows({"calls", "other/Untouched"}).empty());
    EXPECT_TRUE(rewritten->rows({"line", "other/Untouched"}).empty());
}

TEST_F(RewrittenClasses, EntriesAndExitsMatchTheCalls) {
    expectCalls(*rewritten, "rewritten classes");
    EXPECT_EQ(rewritten->only({"anomaly"}), (Fields{"anomaly", "0", "0", "0"}))
        << "every entry names its method, every exit closes an entry, every line runs inside a method";
    for (const Fields& row : rewritten->rows({"calls"}))
        EXPECT_EQ(row[1].compare(0, 3, "rw/"), 0) << "only rewritten code calls the natives: " << row[1];
}

TEST_F(RewrittenClasses, TheMethodEventPathGivesTheSameCounts) {
    ASSERT_EQ(methodEvents->status, 0) << methodEvents->err;
    EXPECT_EQ(methodEvents->out, plain->out);
    EXPECT_TRUE(methodEvents->rows({"rewritten"}).empty());
    EXPECT_TRUE(methodEvents->rows({"line"}).empty()) << "no rewritten code, no line calls";
    expectCalls(*methodEvents, "method events");
    // The opposite of the rewritten run, where count rows outside rw/ are an error: here no prefix
    // limits which classes report.
    EXPECT_FALSE(methodEvents->rows({"calls", "java/lang/String"}).empty()) << "the JDK's methods report too";
}

TEST_F(RewrittenClasses, LineCountsMatchTheLinesThatRan) {
    const struct {
        const char* file;
        const char* klass;
        const char* marker;
        long times;
    } kLines[] = {
        {"rw/RewriteProgram.java", "rw/RewriteProgram", "// depth test", 54},
        {"rw/RewriteProgram.java", "rw/RewriteProgram", "// depth base", 3},
        {"rw/RewriteProgram.java", "rw/RewriteProgram", "// depth step", 51},
        {"rw/RewriteProgram.java", "rw/RewriteProgram", "// classify zero", 3},
        {"rw/RewriteProgram.java", "rw/RewriteProgram", "// classify one", 2},
        {"rw/RewriteProgram.java", "rw/RewriteProgram", "// classify two", 2},
        {"rw/RewriteProgram.java", "rw/RewriteProgram", "// parse try", 2},
        {"rw/RewriteProgram.java", "rw/RewriteProgram", "// parse fallback", 1},
        {"rw/RewriteProgram.java", "rw/RewriteProgram", "// main depth", 1},
        {"rw/RewriteProgram.java", "rw/RewriteProgram", "// main classify", 7},
        {"rw/RewriteProgram.java", "rw/RewriteProgram", "// main spin", 3},
        {"rw/Tally.java", "rw/Tally", "// tally static init", 1},
        {"rw/Tally.java", "rw/Tally", "// tally constructor", 1},
        {"rw/Tally.java", "rw/Tally", "// tally add", 4},
        {"rw/Worker.java", "rw/Worker", "// worker run", 2},
        {"island/rw/island/Island.java", "rw/island/Island", "// island line", 1},
    };
    for (const auto& l : kLines) {
        // Markers are looked up in the Java source, so edits that move lines need no change here.
        // A missing marker gives -1 and stops the test before it could search the log for that
        // number.
        int line = rewrite_test::sourceLine(l.file, l.marker);
        ASSERT_GT(line, 0) << l.marker;
        EXPECT_EQ(rewritten->only({"line", l.klass, std::to_string(line)}),
                  (Fields{"line", l.klass, std::to_string(line), std::to_string(l.times)}))
            << l.marker;
    }
}

// JVMTI method events stay off on this path, so the whole run, natives included, must be clean.
TEST(RewrittenClassesChecked, RunCleanUnderCheckJni) {
    ProgramRun checked =
        rewrite_test::runProgram({kRewrittenOptions, "rw/", {"-Xcheck:jni", "-Xverify:all"}});
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_EQ(checked.err.find("WARNING"), std::string::npos) << checked.err;
    EXPECT_EQ(checked.out.find("WARNING"), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("workers 2 deepest 21"), std::string::npos) << checked.out;
    EXPECT_EQ(checked.rows({"rewritten"}).size(), 4u);
    Fields depth = checked.only({"calls", "rw/RewriteProgram", "depth(I)I"});
    EXPECT_EQ(depth, (Fields{"calls", "rw/RewriteProgram", "depth(I)I", "54", "54"}));
    // An empty log yields "", which fails the comparison without calling back() on nothing.
    EXPECT_EQ(checked.log.empty() ? "" : checked.log.back()[0], "program_exit");
}

}  // namespace
