// The rewritten-class path in a real JVM: a client rewrites the program's class with libkodex so that
// it calls the AgentInfo natives; the natives' entry, exit and line events must match what ran.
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

}  // namespace
