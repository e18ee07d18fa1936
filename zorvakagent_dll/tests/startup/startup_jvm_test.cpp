// Start-up inside a real JVM: -agentpath hands the option text to the agent, which loads the test
// client library that the selector names and passes it the words it did not consume.
#include <gtest/gtest.h>

#include "probe_runner.h"

namespace {

probe::Result runJava(const std::string& agentOptions, std::vector<std::string> env = {}) {
    probe::Options o;
    // Without options the "=" is left off too, so the agent gets no option text and takes its
    // words from the environment.
    std::string agent =
        std::string("-agentpath:") + ZV_AGENT_LIBRARY + (agentOptions.empty() ? "" : "=" + agentOptions);
    // -version lets the JVM start and exit without a program class. The command replaces the
    // probe, so no probe state is written and the tests rely on the client log, the output and the
    // status.
    o.command = {ZV_JAVA, agent, "-version"};
    o.env = std::move(env);
    o.timeoutMs = 120000;
    return probe::run(o);
}

TEST(StartupJvm, OptionTextSelectsTheClientAndPassesItsWords) {
    probe::Result r = runJava("-zv_function=threads,-zv_custom=a b,-zv_stdout=out.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(probe::logLines(r, "init "), std::vector<std::string>{"init threads 0x100"})
        << "the threads step keeps only the thread-analysis bit";
    // The word keeps the comma that followed it in the option text; the word from the environment
    // in the next test has none.
    EXPECT_EQ(probe::logLines(r, "arg "), std::vector<std::string>{"arg [-zv_custom=a b,]"});
    EXPECT_EQ(probe::readFile(r.dir + "/out.txt"), "threads client initialised\n")
        << "the client's output went to the -zv_stdout file";
    // java -version prints to standard error, so nothing is left for standard output once the
    // client's text is redirected.
    EXPECT_EQ(r.out, "");
}

TEST(StartupJvm, WithoutOptionTextTheWordsComeFromTheEnvironment) {
    probe::Result r = runJava("", {"ZORVAK_ARGS_0=-zv_function=profile", "ZORVAK_ARGS_1=-zv_from_env=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(probe::logLines(r, "init ").size(), 1u) << r.err;
    EXPECT_EQ(probe::logLines(r, "init ")[0].rfind("init profiler ", 0), 0u);
    EXPECT_EQ(probe::logLines(r, "arg "), std::vector<std::string>{"arg [-zv_from_env=1]"});
}

TEST(StartupJvm, InvalidValueEndsTheJvmWithStatusOne) {
    // The valid function word comes first, yet the client log must stay empty: the bad value has
    // to end start-up before a client is loaded.
    probe::Result r = runJava("-zv_function=profile,-zv_working_dir=/nonexistent-zv-dir");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Invalid Zorvak value for argument -zv_working_dir=/nonexistent-zv-dir\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(r.clientLog.empty()) << "no client is loaded after an invalid value";
}

}  // namespace
