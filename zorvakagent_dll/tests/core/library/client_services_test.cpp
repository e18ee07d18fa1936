// The client services through the agent library itself: events raised on a client's behalf carry
// their arguments, and the heap snapshot runs as an exclusive operation only where the VM has the
// service. Start-up runs once here, with a client interface table the test owns and changes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "zvapi.h"

namespace {

using namespace std::chrono_literals;

ZVAPI_Event last;
int received = 0;

int32_t recordingClient(ZVAPI_Event* e) {
    last = *e;
    ++received;
    return 0;
}

ZVAPI_Interface table{};
int marker;

class StartedAgent : public testing::Environment {
  public:
    void SetUp() override {
        table.version = 1;
        table.vmKind = ZVAPI_VM_JDK12;
        AG_Initialize(nullptr, &table);  // no option words: no client library is loaded
        int32_t id = AG_RegisterDll("services", recordingClient);
        for (int32_t ev : {20, 21, 23, 25, 26}) AG_RegisterEvent(id, ev, &marker);
    }
};
testing::Environment* const env = testing::AddGlobalTestEnvironment(new StartedAgent);

}  // namespace

TEST(ClientServices, SnapshotDeliversItsName) {
    received = 0;
    EXPECT_EQ(AG_Snapshot("before-exit"), 1);
    ASSERT_EQ(received, 1);
    EXPECT_EQ(last.id, ZVAPI_EVENT_SNAPSHOT);
    EXPECT_STREQ(last.payload.snapshot.name, "before-exit");
    EXPECT_EQ(AG_Snapshot(nullptr), 1);
    EXPECT_EQ(last.payload.snapshot.name, nullptr) << "null leaves the name to the clients";
}

TEST(ClientServices, StopStartFilterAndClearCarryTheirArguments) {
    AG_ProgramStopped(0x5, 1234567890123LL);
    EXPECT_EQ(last.id, ZVAPI_EVENT_PROGRAM_STOPPED);
    EXPECT_EQ(last.payload.programStopped.flags, 0x5);
    EXPECT_EQ(last.payload.programStopped.time, 1234567890123LL);
    AG_ProgramStarted(0x2, -7);
    EXPECT_EQ(last.id, ZVAPI_EVENT_PROGRAM_STARTED);
    EXPECT_EQ(last.payload.programStarted.flags, 0x2);
    EXPECT_EQ(last.payload.programStarted.time, -7);
    AG_AddFilter("java/*", "sun/*");
    EXPECT_EQ(last.id, ZVAPI_EVENT_ADD_FILTER);
    EXPECT_STREQ(last.payload.addFilter.first, "java/*");
    EXPECT_STREQ(last.payload.addFilter.second, "sun/*");
    received = 0;
    AG_ClearData();
    EXPECT_EQ(received, 1);
    EXPECT_EQ(last.id, ZVAPI_EVENT_CLEAR_DATA);
    EXPECT_EQ(last.threadLocal, AG_GetThreadLocalStorage());
}

TEST(ClientServices, HeapSnapshotWithoutTheVMServiceDoesNothing) {
    ASSERT_EQ(AG_GetZVAPIInterface(), &table);
    table.heapDump = nullptr;
    EXPECT_EQ(AG_HeapSnapshot("heap"), 0);
    // Nothing was left holding off suspensions: one can start and end at once.
    std::atomic<bool> done{false};
    std::thread t([&] {
        AG_Suspend();
        AG_Resume();
        done = true;
    });
    auto end = std::chrono::steady_clock::now() + 5s;
    while (!done && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(done) << "AG_HeapSnapshot left an exclusive operation behind";
    t.join();
    EXPECT_EQ(request_suspend, 0);
}

namespace {

std::string dumpedName;
bool suspendHeldOff = false;
std::thread suspender;
std::atomic<bool> suspended{false};

// While the VM dumps the heap, a suspension from another thread must wait.
int32_t heapDumpService(const char* name) {
    dumpedName = name;
    suspender = std::thread([] {
        AG_Suspend();
        suspended = true;
        AG_Resume();
    });
    std::this_thread::sleep_for(150ms);
    suspendHeldOff = !suspended;
    return 1;
}

}  // namespace

TEST(ClientServices, HeapSnapshotCallsTheVMServiceAsAnExclusiveOperation) {
    table.heapDump = heapDumpService;
    EXPECT_EQ(AG_HeapSnapshot("checkpoint"), 1);
    EXPECT_EQ(dumpedName, "checkpoint");
    EXPECT_TRUE(suspendHeldOff) << "a suspension started during the heap dump";
    ASSERT_TRUE(suspender.joinable());
    suspender.join();  // held off until the snapshot ended, then free to run
    EXPECT_TRUE(suspended);
    table.heapDump = nullptr;
}
