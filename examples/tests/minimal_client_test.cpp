// The minimal client of examples/client, built with the command that README.md shows under "Writing a
// client" (taken from the README itself, so the two cannot drift apart), then loaded by the agent as
// the profiler library in a JVM running the sample program.
#include <gtest/gtest.h>

#include <string>

#include "zv_test/java_run.h"
#include "zv_test/temp_directory.h"
#include "zv_test/text_file.h"

namespace {

// The README's build command: the indented line that starts with "cc " and its continuation lines.
std::string readmeBuildCommand() {
    std::string command;
    bool inCommand = false;
    for (const std::string& line : zv_test::lines(zv_test::readText(ZV_SOURCE_DIR "/README.md"))) {
        if (!inCommand && line.rfind("    cc ", 0) != 0) continue;
        inCommand = true;
        std::string text = line.substr(line.find_first_not_of(' '));
        bool continued = !text.empty() && text.back() == '\\';
        if (continued) text.pop_back();
        command += text + " ";
        if (!continued) break;
    }
    return command;
}

TEST(MinimalClient, BuildsWithTheReadmeCommandAndCountsTheSamplesCalls) {
    std::string command = readmeBuildCommand();
    ASSERT_NE(command.find("minimal_client.c"), std::string::npos) << "no build command in README.md";

    zv_test::TempDirectory out("minimal-client");
    zv_test::ProcessRequest build;
    build.argv = {"/bin/sh", "-c", command};
    build.env = {"OUT=" + out.path(), std::string("BUILD=") + ZV_BUILD_DIR};
    build.workingDirectory = ZV_SOURCE_DIR;
    zv_test::ProcessResult built = zv_test::runProcess(build);
    ASSERT_TRUE(built.exited && built.status == 0) << command << "\n" << built.describe();

    zv_test::JavaCommand run;
    run.environment = {"LD_LIBRARY_PATH=" + out.path()};
    run.agent = ZV_AGENT;
    run.agentOptions = "-zv_function=profile";
    run.classPath = ZV_SAMPLE_CLASSES;
    run.arguments = {"sample.SampleApp", "24"};
    zv_test::ProcessResult ran = zv_test::runJava(run);
    ASSERT_TRUE(ran.exited && ran.status == 0) << ran.describe();
    EXPECT_NE(ran.out.find("fib(24) = 46368"), std::string::npos) << ran.out;
    // fib(24) enters fib 2 * fib(25) - 1 times, far more than any other method of the sample.
    EXPECT_NE(ran.err.find("minimal client: busiest methods\n    150049  sample/Recursion.fib(I)J\n"),
              std::string::npos)
        << ran.err;
}

}  // namespace
