// Holder-class start-up failures in child JVMs: the agent library is copied into a layout of its own
// whose java/ folder holds no holder archive, or one with a broken holder; the JVM must end with
// status 1 and the failure's message before the program runs.
#include <gtest/gtest.h>

#include <string>

#include "adapter_jvm_launch.h"

namespace {

std::string shell(const std::string& command) {
    return std::system(command.c_str()) == 0 ? "" : command;
}

// <dir>/lib holds the agent and its libraries; <dir>/java the given archive (or none).
std::string agentLayout(const std::string& archive) {
    char directory[] = "/tmp/zv_adapter_holder_XXXXXX";
    if (mkdtemp(directory) == nullptr) return "";
    std::string dir = directory;
    std::string lib = std::string(ZV_AGENT).substr(0, std::string(ZV_AGENT).rfind('/'));
    EXPECT_EQ(shell("mkdir -p " + dir + "/lib " + dir + "/java && cp " + lib + "/*.so " + dir + "/lib/"), "");
    if (!archive.empty()) {
        EXPECT_EQ(shell("cp " + archive + " " + dir + "/java/zvagentinfo.jar"), "");
    }
    return dir;
}

// AdapterScenarios under the agent of the layout.
JavaOutput runInLayout(const std::string& layout) {
    return runJavaInTempDirectory("adapter_holder_run", "none", [&layout](const std::string&) {
        JavaCommand java;
        java.agent = layout + "/lib/libzorvakagent.so";
        java.agentOptions = "-zv_function=profile";
        java.classPath = ZV_TEST_CLASSES;
        java.arguments = "AdapterScenarios " ZV_TWIN_CLASSES " 5";
        return java;
    });
}

struct FailureCase {
    const char* what;
    std::string archive;
    const char* message;
};

TEST(HolderFailureInJvm, EndsTheJvmWithStatusOneAndItsMessage) {
    const FailureCase cases[] = {
        {"no holder archive", "", "Unable to get class to instrument for Zorvak; VM may be unsupported\n"},
        {"holder without natives", ZV_HOLDER_NO_NATIVES,
         "Unable to instrument for Zorvak; VM may be unsupported\n"},
        {"holder without profile", ZV_HOLDER_NO_PROFILE,
         "Unable to enable instrumention for Zorvak; VM may be unsupported\n"},
    };
    for (const FailureCase& c : cases) {
        std::string dir = agentLayout(c.archive);
        ASSERT_FALSE(dir.empty());
        JavaOutput run = runInLayout(dir);
        const std::string& out = run.out;
        const std::string& err = run.err;
        EXPECT_NE(run.status, -1) << c.what << ": the JVM must exit, not be killed";
        EXPECT_EQ(run.status, 1) << c.what << "\n" << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << "\n" << err;
        EXPECT_EQ(out.find("recursion"), std::string::npos) << c.what << ": the program must not run";
        shell("rm -rf " + dir);
    }
}

TEST(HolderFailureInJvm, TheBuiltHolderStartsTheProgram) {
    std::string dir = agentLayout(ZV_HOLDER_ARCHIVE_FILE);
    JavaOutput run = runInLayout(dir);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("recursion 5 8"), std::string::npos) << run.out << run.err;
    shell("rm -rf " + dir);
}

}  // namespace
