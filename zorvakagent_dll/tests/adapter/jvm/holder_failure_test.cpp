// Holder-class start-up failures in child JVMs: the agent library is copied into a layout of its own
// whose java/ folder holds no holder archive, or one with a broken holder; the JVM must end with
// status 1 and the failure's message before the program runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "adapter_jvm_launch.h"

namespace {

// <dir>/lib holds the agent and its libraries; <dir>/java the given archive (or none).
void makeAgentLayout(const zv_test::TempDirectory& dir, const std::string& archive) {
    namespace fs = std::filesystem;
    dir.makeDirectories("lib");
    dir.makeDirectories("java");
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(ZV_AGENT).parent_path())) {
        if (entry.path().extension() != ".so") continue;
        fs::copy_file(entry.path(), dir / ("lib/" + entry.path().filename().string()), error);
        EXPECT_FALSE(error) << entry.path() << ": " << error.message();
    }
    if (!archive.empty()) {
        fs::copy_file(archive, dir / "java/zvagentinfo.jar", error);
        EXPECT_FALSE(error) << archive << ": " << error.message();
    }
}

// AdapterScenarios under the agent of the layout.
JavaOutput runInLayout(const zv_test::TempDirectory& layout) {
    return runJavaInTempDirectory("adapter_holder_run", "none", [&layout](const std::string&) {
        zv_test::JavaCommand java;
        java.agent = layout / "lib/libzorvakagent.so";
        java.agentOptions = "-zv_function=profile";
        java.classPath = ZV_TEST_CLASSES;
        java.arguments = {"AdapterScenarios", ZV_TWIN_CLASSES, "5"};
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
        zv_test::TempDirectory dir("adapter_holder");
        ASSERT_FALSE(dir.path().empty());
        makeAgentLayout(dir, c.archive);
        JavaOutput run = runInLayout(dir);
        const std::string& out = run.out;
        const std::string& err = run.err;
        EXPECT_NE(run.status, -1) << c.what << ": the JVM must exit, not be killed";
        EXPECT_EQ(run.status, 1) << c.what << "\n" << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << "\n" << err;
        EXPECT_EQ(out.find("recursion"), std::string::npos) << c.what << ": the program must not run";
    }
}

TEST(HolderFailureInJvm, TheBuiltHolderStartsTheProgram) {
    zv_test::TempDirectory dir("adapter_holder");
    makeAgentLayout(dir, ZV_HOLDER_ARCHIVE_FILE);
    JavaOutput run = runInLayout(dir);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("recursion 5 8"), std::string::npos) << run.out << run.err;
}

}  // namespace
