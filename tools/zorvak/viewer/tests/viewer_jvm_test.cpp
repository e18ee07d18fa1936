// zorvak viewer against a real JVM running a program under the agent with the profiler client: the
// test types snapshot, suspend, resume, memory and exit into the viewer's standard input, each after
// the viewer has shown the answer to the one before, and the snapshot it stored opens in
// zorvak report. A second run lets the program end by itself: the viewer stores its exit snapshot
// and lets it go, and the program ends as it would without a viewer.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "client_run.h"
#include "message_text.h"
#include "running_viewer.h"
#include "zv_test/process_run.h"
#include "zv_test/text_file.h"

namespace {

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The stored copy and the program's own file, from "snapshot stored as STORED (the program wrote NAME)".
bool storedAndWritten(const std::string& line, std::string* stored, std::string* written) {
    const std::string as = "snapshot stored as ", wrote = " (the program wrote ";
    size_t at = line.find(as), by = line.find(wrote);
    if (at == std::string::npos || by == std::string::npos || line.back() != ')') return false;
    *stored = line.substr(at + as.size(), by - at - as.size());
    *written = line.substr(by + wrote.size(), line.size() - by - wrote.size() - 1);
    return true;
}

// A number after the text in the line; -1 when none.
long long numberAfter(const std::string& line, const std::string& text) {
    size_t at = line.find(text);
    return at == std::string::npos ? -1 : std::stoll(line.substr(at + text.size()));
}

class ViewerInJvm : public ::testing::Test {
  protected:
    // Starts the program in the background, connected to the viewer.
    void startProgram(RunningViewer& viewer) {
        dir.makeDirectories("program");
        java =
            zv_client_test::underClients("-zv_function=profile-zv_socket=:" + std::to_string(viewer.port()),
                                         ZV_VIEWER_JAVA_CLASSES, {"ViewerProgram", dir / "done"});
        java.workingDirectory = dir / "program";
        java.timeoutSeconds = 90;
        vm = std::thread([this] { run = zv_test::runJava(java); });
    }
    void TearDown() override {
        if (vm.joinable()) vm.join();
    }

    zv_test::TempDirectory dir{"viewer-jvm"};
    zv_test::JavaCommand java;
    zv_test::ProcessResult run;
    std::thread vm;
};

TEST_F(ViewerInJvm, SnapshotSuspendResumeMemoryExitDrivenThroughStandardInput) {
    RunningViewer viewer(std::vector<std::string>{});
    ASSERT_GT(viewer.port(), 0) << viewer.output();
    startProgram(viewer);
    std::string line, stored, written;
    ASSERT_TRUE(viewer.expectLine("program connected from 127.0.0.1:", 60000, &line)) << viewer.output();
    EXPECT_NE(line.find("analysis: profiler"), std::string::npos) << line;
    ASSERT_TRUE(viewer.expectLine("the program is running")) << viewer.output();

    ASSERT_TRUE(viewer.type("snapshot"));
    ASSERT_TRUE(viewer.expectLine("snapshot stored as", 30000, &line)) << viewer.output();
    ASSERT_TRUE(storedAndWritten(line, &stored, &written)) << line;
    EXPECT_EQ(stored, viewer.out() + "/snapshot-001.zvp");
    ASSERT_TRUE(viewer.type("suspend"));
    EXPECT_TRUE(viewer.expectLine("the program is suspended")) << viewer.output();
    ASSERT_TRUE(viewer.type("resume"));
    EXPECT_TRUE(viewer.expectLine("the program is running")) << viewer.output();
    int64_t before = nowMs();
    ASSERT_TRUE(viewer.type("memory"));
    ASSERT_TRUE(viewer.expectLine("memory at", 10000, &line)) << viewer.output();
    int64_t after = nowMs();
    EXPECT_GT(numberAfter(line, "used "), 0) << line;
    EXPECT_GT(numberAfter(line, "free "), 0) << line;
    const std::string at = line.substr(line.find("memory at ") + 10, wallTime(before).size());
    EXPECT_LE(wallTime(before), at) << "the program's time, shown as local time";
    EXPECT_LE(at, wallTime(after));
    ASSERT_TRUE(viewer.type("exit"));
    for (const char* shown : {"the program is ending", "the program's data for its end is complete",
                              "the viewer closed its window", "the program has ended"})
        EXPECT_TRUE(viewer.expectLine(shown, 30000)) << shown << "\n" << viewer.output();
    zv_test::ProcessResult v = viewer.end(30000);
    vm.join();
    EXPECT_TRUE(v.exited && v.status == 0) << v.describe() << "\n" << v.out;
    EXPECT_TRUE(run.exited && run.status == 255)
        << "the viewer's exit ends the program once the window is closed: " << run.describe();

    EXPECT_EQ(zv_test::readText(stored), zv_test::readText(written))
        << "the stored copy is the program's file";
    EXPECT_EQ(written.rfind(dir / "program/", 0), 0u) << written;
    zv_test::ProcessResult report =
        zv_test::runProcess({ZORVAK_TOOL, "report", stored, "-o", dir / "report.html"});
    EXPECT_TRUE(report.exited && report.status == 0) << report.describe();
    EXPECT_NE(zv_test::readText(dir / "report.html").find("<html"), std::string::npos);
    EXPECT_NE(zv_test::readText(dir / "report.html").find("ViewerProgram"), std::string::npos)
        << "the program's own methods are in the stored profile";
}

TEST_F(ViewerInJvm, AProgramEndingByItselfHasItsExitSnapshotStored) {
    RunningViewer viewer(std::vector<std::string>{});
    ASSERT_GT(viewer.port(), 0) << viewer.output();
    startProgram(viewer);
    ASSERT_TRUE(viewer.expectLine("the program is running", 60000)) << viewer.output();
    std::ofstream(dir / "done") << "done\n";
    std::string line, stored, written;
    ASSERT_TRUE(viewer.expectLine("snapshot stored as", 30000, &line)) << viewer.output();
    ASSERT_TRUE(storedAndWritten(line, &stored, &written)) << line;
    EXPECT_TRUE(viewer.expectLine("the program has ended", 30000)) << viewer.output();
    zv_test::ProcessResult v = viewer.end(30000);
    vm.join();
    EXPECT_TRUE(v.exited && v.status == 0) << v.describe();
    EXPECT_TRUE(run.exited && run.status == 0)
        << "held in the exit breakpoint, then let go: " << run.describe();
    EXPECT_NE(run.out.find("program done"), std::string::npos) << run.out;
    EXPECT_EQ(zv_test::readText(stored), zv_test::readText(written));
}

}  // namespace
