/*
 * Checks the argument list JavaCommand builds without starting anything, then runs the build's own
 * launcher to see its status and standard error come back through runJava.
 */
#include "zv_test/java_run.h"

#include <gtest/gtest.h>

using zv_test::JavaCommand;
using zv_test::runJava;

TEST(JavaRun, BuildsTheLauncherLineInOrder) {
    JavaCommand java;
    java.java = "java";
    java.jvmFlags = {"-Xint"};
    java.agent = "/lib/agent.so";
    java.agentOptions = "-zv_function=profile,x";
    java.classPath = "a:b";
    java.arguments = {"Main", "one two"};
    std::vector<std::string> expected = {
        "java", "-Xint", "-agentpath:/lib/agent.so=-zv_function=profile,x", "-cp", "a:b", "Main", "one two"};
    EXPECT_EQ(java.argv(), expected);
    java.agentOptions.clear();
    // Index 2 follows the launcher and the single JVM flag.
    EXPECT_EQ(java.argv()[2], "-agentpath:/lib/agent.so") << "no '=' without options";
}

TEST(JavaRun, RunsTheBuildsJvm) {
    JavaCommand java;
    java.jvmFlags = {"-version"};
    auto r = runJava(java);
    EXPECT_TRUE(r.exited && r.status == 0) << r.describe();
    // The launcher prints its -version text on standard error, so err is searched, not out.
    EXPECT_NE(r.err.find("version \"17"), std::string::npos) << r.err;

    java.jvmFlags.clear();
    java.arguments = {"NoSuchMainClass"};
    auto missing = runJava(java);
    // The launcher itself starts and exits with 1 when it cannot load the main class.
    EXPECT_EQ(missing.status, 1) << missing.describe();
}
