// The rewritten-class path in a real JVM: a client rewrites the program's class with libkodex so that
// it calls the AgentInfo natives (the numbered entries, or the plain ones of classes rewritten the old
// way); the natives' entry, exit and line events must match what ran.
#include <gtest/gtest.h>

#include "adapter_jvm_launch.h"

namespace {

const std::string kSource = ZV_TEST_JAVA_SOURCES "/rewrite/RewriteScenario.java";

class RewrittenClassInJvm : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        JavaLaunch launch;
        launch.clientDir = ZV_REWRITE_CLIENT_DIR;
        launch.options = "-zv_function=profile";
        launch.classPath = ZV_REWRITE_CLASSES;  // downgraded at build time: no stack maps
        launch.arguments = {"RewriteScenario"};
        launch.jvmFlags = {"-Xverify:all"};
        run = new JvmRun(runJava(launch));
    }
    static void TearDownTestSuite() { delete run; }
    static JvmRun* run;
};
JvmRun* RewrittenClassInJvm::run = nullptr;

TEST_F(RewrittenClassInJvm, TheRewrittenProgramRuns) {
    EXPECT_EQ(run->status, 0) << run->err;
    EXPECT_NE(run->out.find("total 30"), std::string::npos) << run->out << run->err;
    EXPECT_EQ(run->count({"rewritten", "RewriteScenario"}), 1u) << run->err;
    ASSERT_FALSE(run->log.empty());
    EXPECT_EQ(run->log.back(), Fields{"program_exit"});
}

TEST_F(RewrittenClassInJvm, EntriesAndExitsOfTheRecursiveMethodMatchTheCalls) {
    // Three rounds of down(10): 11 calls each.
    EXPECT_EQ(run->count({"calls", "RewriteScenario.down", "33", "33"}), 1u);
    EXPECT_EQ(run->count({"calls", "RewriteScenario.main", "1", "1"}), 1u);
}

TEST_F(RewrittenClassInJvm, LineCountsMatchTheLinesThatRan) {
    const struct {
        const char* marker;
        const char* times;
    } lines[] = {
        {"// base line", "33"}, {"// recursive line", "30"}, {"// round line", "3"}, {"int total = 0;", "1"}};
    for (const auto& line : lines) {
        int number = markerLine(kSource, line.marker);
        ASSERT_GT(number, 0) << line.marker;
        EXPECT_EQ(run->count({"line", std::to_string(number), line.times}), 1u) << line.marker;
    }
}

TEST(RewrittenClassInJvmPlain, ThePlainNativesServeClassesRewrittenWithoutNumbers) {
    JavaLaunch launch;
    launch.clientDir = ZV_REWRITE_CLIENT_DIR;
    launch.options = "-zv_function=profile";
    launch.classPath = ZV_REWRITE_CLASSES;
    launch.arguments = {"RewriteScenario"};
    launch.jvmFlags = {"-Xverify:all"};
    launch.environment = {"ZV_REWRITE_FORM=plain"};
    JvmRun plain = runJava(launch);
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.count({"calls", "RewriteScenario.down", "33", "33"}), 1u);
    EXPECT_EQ(plain.count({"line", std::to_string(markerLine(kSource, "// recursive line")), "30"}), 1u);
}

// Every entry goes through a number: the method it carries is checked against the calling frame's,
// on three threads at once, for a class name that two loaders define, under both checkers.
TEST(NumberedNativesInJvm, EntriesCarryTheCallersRecordAcrossThreadsAndLoaders) {
    JavaLaunch launch;
    launch.clientDir = ZV_REWRITE_CLIENT_DIR;
    launch.options = "-zv_function=profile";
    launch.classPath = ZV_REWRITE_CLASSES;
    launch.arguments = {"NumberedScenario", ZV_REWRITE_CLASSES};
    launch.jvmFlags = {"-Xverify:all", "-Xcheck:jni"};
    launch.environment = {"ZV_REWRITE_ONLY=NumberedScenario,NumberedTwin", "ZV_REWRITE_CHECK_CALLERS=1"};
    JvmRun run = runJava(launch);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("totals 2000 2200 2400 twins twin twin twin"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("WARNING"), std::string::npos) << run.err;
    EXPECT_EQ(run.count({"rewritten", "NumberedTwin"}), 2u) << "once for each loader";
    // down(10), down(11), down(12), 200 times each: 200 * (11 + 12 + 13) calls.
    EXPECT_EQ(run.count({"calls", "NumberedScenario.down", "7200", "7200"}), 1u);
    EXPECT_EQ(run.count({"calls", "NumberedScenario.main", "1", "1"}), 1u);
    EXPECT_EQ(run.count({"calls", "NumberedTwin.name", "1", "1"}), 1u) << "the first loader's class";
    EXPECT_EQ(run.count({"calls", "NumberedTwin (2).name", "2", "2"}), 1u) << "a record of its own";
    Fields callers = run.only({"callers"});
    ASSERT_EQ(callers.size(), 4u);
    EXPECT_EQ(callers[1], "7204") << "every entry was checked against its calling frame";
    EXPECT_EQ(callers[2], "0") << "entries whose number named another method";
    EXPECT_EQ(callers[3], "0") << "entries with no method";
}

}  // namespace
