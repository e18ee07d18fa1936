// The controller in a real JVM: java -agentpath with a test client (the "profiler" library) that calls
// CO_ConnectToViewer under -zv_socket=:PORT, and this test as the viewer. The viewer asks for a
// snapshot, suspends and resumes the program, asks for memory figures, lets the program end and closes
// its window after the exit breakpoint's data is complete; the client's log shows the events in order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "test_viewer.h"
#include "zv_test/java_run.h"
#include "zv_test/temp_directory.h"
#include "zv_test/text_file.h"
#include "zvapi.h"
#include "zvcontroller.h"

namespace {

using Ids = std::vector<int>;

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

long indexOf(const std::vector<std::string>& lines, const std::string& line, long from = 0) {
    for (size_t i = static_cast<size_t>(from); i < lines.size(); i++) {
        if (lines[i] == line) return static_cast<long>(i);
    }
    return -1;
}

// Memory figures of a running VM: now, used and free both positive, neither above the other's sum.
void expectSaneMemory(const std::vector<ViewerMessage>& m, int64_t before, int64_t after) {
    ASSERT_EQ(idsOf(m), Ids{CO_REPLY_MEMORY}) << describe(m);
    EXPECT_GE(m[0].values[0], before);
    EXPECT_LE(m[0].values[0], after);
    EXPECT_GT(m[0].values[1], 0) << "used";
    EXPECT_GT(m[0].values[2], 0) << "free";
}

TEST(ControllerInJvm, TheViewerDrivesARealProgramToItsEnd) {
    zv_test::TempDirectory dir("controller_jvm");
    TestViewer viewer;
    const std::string markerFile = dir / "done";
    zv_test::JavaCommand java;
    java.environment = {"ZV_CONTROLLER_LOG=" + (dir / "events.log"),
                        "LD_LIBRARY_PATH=" ZV_CONTROLLER_CLIENT_DIR};
    java.agent = ZV_AGENT;
    java.agentOptions = "-zv_function=profile-zv_socket=" + viewer.socketOption();
    java.classPath = ZV_CONTROLLER_CLASSES;
    java.arguments = {"ControllerProgram", markerFile};
    java.timeoutSeconds = 90;
    zv_test::ProcessResult run;
    std::thread vm([&] { run = zv_test::runJava(java); });

    std::vector<ViewerMessage> first, snapshot, suspended, resumed, memory, exit;
    bool closed = false;
    int64_t before = 0, after = 0;
    NegotiationSeen seen;
    if (viewer.accept(60000)) {
        seen = viewer.negotiate();
        first = viewer.until(CO_REPLY_RUNNING);
        viewer.sendRequest(CO_REQUEST_SNAPSHOT);
        viewer.sendRequest(CO_REQUEST_SUSPEND);
        suspended = viewer.until(CO_REPLY_SUSPENDED);
        viewer.sendRequest(CO_REQUEST_RESUME);
        resumed = viewer.until(CO_REPLY_RUNNING);
        before = nowMs();
        viewer.sendRequest(CO_REQUEST_MEMORY);
        memory = viewer.until(CO_REPLY_MEMORY);
        after = nowMs();
        std::ofstream(markerFile) << "done\n";
        exit = viewer.until(CO_REPLY_EXIT_DONE, 30000);
        viewer.sendRequest(CO_REQUEST_WINDOW_KILL);
        closed = viewer.waitClosed(30000);
    }
    if (!exit.size()) std::ofstream(markerFile) << "done\n";  // let a stuck run end
    vm.join();

    EXPECT_TRUE(run.exited && run.status == 0) << run.describe();
    EXPECT_NE(run.out.find("program done"), std::string::npos) << run.out;
    EXPECT_EQ(seen.selector, ZVAPI_FUNCTION_PROFILER);
    EXPECT_EQ(idsOf(first), (Ids{CO_REPLY_CONNECTED, CO_REPLY_RUNNING})) << describe(first);
    EXPECT_EQ(idsOf(suspended), Ids{CO_REPLY_SUSPENDED})
        << "the snapshot has no reply: " << describe(suspended);
    EXPECT_EQ(idsOf(resumed), Ids{CO_REPLY_RUNNING});
    expectSaneMemory(memory, before, after);
    EXPECT_EQ(idsOf(exit), (Ids{CO_REPLY_EXIT_BEGUN, CO_REPLY_EXIT_DONE})) << describe(exit);
    EXPECT_TRUE(closed) << "the controller closes the link after the window kill";

    std::vector<std::string> log = zv_test::lines(zv_test::readText(dir / "events.log"));
    std::string all;
    for (const std::string& l : log) all += l + "\n";
    EXPECT_EQ(indexOf(log, "connect|1"), indexOf(log, "event|30") + 1) << all;
    long stop = indexOf(log, "event|25|0"), snap = indexOf(log, "event|20"),
         start = indexOf(log, "event|26|0");
    EXPECT_GE(stop, 0) << all;
    EXPECT_LT(stop, snap) << "event 20 comes inside the snapshot's breakpoint\n" << all;
    EXPECT_LT(snap, start) << all;
    long suspend = indexOf(log, "event|25|16"), resume = indexOf(log, "event|26|32");
    EXPECT_GT(suspend, start) << all;
    EXPECT_GT(resume, suspend) << all;
    long death = indexOf(log, "event|4");
    EXPECT_GT(death, resume) << all;
    EXPECT_GT(indexOf(log, "event|25|1", death), death) << "the exit breakpoint stops the program\n" << all;
    EXPECT_EQ(log.empty() ? "" : log.back(), "exit|back")
        << "the parked thread came back after the window kill";
}

}  // namespace
