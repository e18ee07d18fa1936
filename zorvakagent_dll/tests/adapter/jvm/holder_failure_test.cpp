// Holder-class start-up failures in child JVMs: the agent library is copied into a layout of its own
// whose java/ folder holds no holder archive, or one with a broken holder; the JVM must end with
// status 1 and the failure's message before the program runs.
#include <gtest/gtest.h>

#include <string>

#include "agent_jvm_run.h"

namespace {

std::string shell(const std::string& command) { return std::system(command.c_str()) == 0 ? "" : command; }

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

struct FailureCase {
    const char* what;
    std::string archive;
    const char* message;
};

TEST(HolderFailureInJvm, EndsTheJvmWithStatusOneAndItsMessage) {
    const FailureCase cases[] = {
        {"no holder archive", "", "Unable to get class to instrument for Zorvak; VM may be unsupported\n"},
        {"holder without natives", ZV_HOLDER_NO_NATIVES, "Unable to instrument for Zorvak; VM may be unsupported\n"},
        {"holder without profile", ZV_HOLDER_NO_PROFILE,
         "Unable to enable instrumention for Zorvak; VM may be unsupported\n"},
    };
    for (const FailureCase& c : cases) {
        std::string dir = agentLayout(c.archive);
        ASSERT_FALSE(dir.empty());
        std::string command = "timeout 60 " ZV_TEST_JAVA " '-agentpath:" + dir +
                              "/lib/libzorvakagent.so=-zv_function=profile' -cp " ZV_TEST_CLASSES
                              " AdapterScenarios " ZV_TWIN_CLASSES " 5 >" + dir + "/out.txt 2>" + dir + "/err.txt";
        int raw = std::system(command.c_str());
        std::string out = readText(dir + "/out.txt");
        std::string err = readText(dir + "/err.txt");
        EXPECT_TRUE(WIFEXITED(raw)) << c.what;
        EXPECT_EQ(WEXITSTATUS(raw), 1) << c.what << "\n" << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << "\n" << err;
        EXPECT_EQ(out.find("recursion"), std::string::npos) << c.what << ": the program must not run";
        shell("rm -rf " + dir);
    }
}

TEST(HolderFailureInJvm, TheBuiltHolderStartsTheProgram) {
    std::string dir = agentLayout(ZV_HOLDER_ARCHIVE_FILE);
    std::string command = "timeout 60 " ZV_TEST_JAVA " '-agentpath:" + dir +
                          "/lib/libzorvakagent.so=-zv_function=profile' -cp " ZV_TEST_CLASSES
                          " AdapterScenarios " ZV_TWIN_CLASSES " 5 >" + dir + "/out.txt 2>&1";
    int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << readText(dir + "/out.txt");
    EXPECT_NE(readText(dir + "/out.txt").find("recursion 5 8"), std::string::npos);
    shell("rm -rf " + dir);
}

}  // namespace
