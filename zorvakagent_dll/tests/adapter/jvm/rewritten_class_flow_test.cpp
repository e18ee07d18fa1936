// The rewritten-class path in a real JVM: a client rewrites the program's class with libkodex so that
// it calls the AgentInfo natives; the natives' entry, exit and line events must match what ran.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "adapter_jvm_launch.h"
#include "class_downgrade.h"

namespace {

const std::string kSource = ZV_TEST_JAVA_SOURCES "/rewrite/RewriteScenario.java";

// The class without stack maps (which inserted calls would invalidate), in a directory of its own.
std::string downgradedClassDirectory() {
    char directory[] = "/tmp/zv_adapter_rewrite_XXXXXX";
    if (mkdtemp(directory) == nullptr) return "";
    std::ifstream in(ZV_REWRITE_CLASSES "/RewriteScenario.class", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> old = kodex_test::ClassDowngrade(bytes).run();
    std::ofstream out(std::string(directory) + "/RewriteScenario.class", std::ios::binary);
    out.write(reinterpret_cast<const char*>(old.data()), static_cast<std::streamsize>(old.size()));
    return directory;
}

class RewrittenClassInJvm : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string classes = downgradedClassDirectory();
        JavaLaunch launch;
        launch.clientDir = ZV_REWRITE_CLIENT_DIR;
        launch.options = "-zv_function=profile";
        launch.classPath = classes;
        launch.arguments = "RewriteScenario";
        launch.jvmFlags = "-Xverify:all";
        run = new JvmRun(runJava(launch));
        std::system(("rm -rf " + classes).c_str());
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
    } lines[] = {{"// base line", "33"}, {"// recursive line", "30"}, {"// round line", "3"},
                 {"int total = 0;", "1"}};
    for (const auto& line : lines) {
        int number = markerLine(kSource, line.marker);
        ASSERT_GT(number, 0) << line.marker;
        EXPECT_EQ(run->count({"line", std::to_string(number), line.times}), 1u) << line.marker;
    }
}

}  // namespace
