// The AgentInfo natives called directly, as rewritten code calls them: which events they deliver, to
// whom, with which method, and how the filtered variants count the filter depth.
#include <gtest/gtest.h>
#include <jni.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "zvtables.h"

extern "C" {
// These are declared by hand with C linkage, under the names JNI derives from the Java class and
// method, so the test can call them as ordinary functions. Under C linkage the linker matches the
// name alone: a parameter list that drifts from the definition still links and then misbehaves at
// run time.
JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntry(JNIEnv*, jclass);
JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_methodExit(JNIEnv*, jclass);
JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryNative(JNIEnv*, jclass);
JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_methodExitNative(JNIEnv*, jclass);
JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryFiltered(JNIEnv*, jclass);
JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_methodExitFiltered(JNIEnv*, jclass);
JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryNativeFiltered(JNIEnv*, jclass);
JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_methodExitNativeFiltered(JNIEnv*, jclass);
JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_lineExecute(JNIEnv*, jclass, jint);
JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryNumbered(JNIEnv*, jclass, jint);
JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryNativeNumbered(JNIEnv*, jclass,
                                                                                         jint);
JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryFilteredNumbered(JNIEnv*, jclass,
                                                                                           jint);
JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryNativeFilteredNumbered(JNIEnv*,
                                                                                                 jclass,
                                                                                                 jint);
}

namespace {

using Native = void (*)(JNIEnv*, jclass);

// A copy of one delivery, taken while the callback runs. The bracket's count has to be captured
// there, because it is back at 0 once the native returns. For an event that is neither an entry
// nor a line, method stays null and line stays 0.
struct Seen {
    int32_t id;
    ZVAPI_Method* method;
    uint32_t line;
    int32_t activeDuringDelivery;
};

std::vector<Seen> seen;  // written by the dispatch function on the test's thread only

// Reads only the payload member that belongs to the event's id. A method exit therefore leaves
// just its id and the bracket count behind.
int32_t recordEvent(ZVAPI_Event* event) {
    Seen s{event->id, nullptr, 0, event->threadLocal->active};
    if (event->id == ZVAPI_EVENT_METHOD_ENTRY) s.method = event->payload.methodEntry.method;
    if (event->id == ZVAPI_EVENT_LINE_EXECUTE) s.line = event->payload.lineExecute.line;
    seen.push_back(s);
    return 0;
}

// The env the natives hand to GetMethodId names the calling method: here it simply is the key.
JNIEnv* const kKnownCaller = reinterpret_cast<JNIEnv*>(uintptr_t{0x5A5A0});
// Never added to the method table, so a lookup with this value finds no record. Like the known
// caller it points to no real environment and must not be dereferenced.
JNIEnv* const kUnknownCaller = reinterpret_cast<JNIEnv*>(uintptr_t{0x5A5B0});
// Installed as GetMethodId, this turns the env pointer's value straight into the table key, so a
// test picks the calling method simply by choosing which env it passes.
uintptr_t methodIdOfEnv(void* env) {
    return reinterpret_cast<uintptr_t>(env);
}

int32_t client = -1;
AG_HashedMethod* knownMethod = nullptr;

// The client registration, the known method and the GetMethodId hook are set up once for the
// suite. What a test can disturb, namely the recorded events, the event registrations and the
// filter depth, is put back before each test, so the tests do not depend on their order.
class AgentInfoNatives : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        initSuspendVars();
        client = AG_RegisterDll("natives-test", recordEvent);
        // A fatal assertion returns from this function, so when it fails neither the known method
        // nor the GetMethodId hook is installed.
        ASSERT_EQ(client, 0) << "line events go to client 0, so the test client must be it";
        // Keyed by the known caller's pointer value, which is exactly what methodIdOfEnv returns
        // for it. Later tests compare against this record while the table still refers to it, so
        // it has to stay alive for the whole suite.
        knownMethod = new AG_HashedMethod(reinterpret_cast<uintptr_t>(kKnownCaller));
        knownMethod->name = "known";
        AG_AddHashedMethod(knownMethod);
        GetMethodId = methodIdOfEnv;
    }
    void SetUp() override {
        seen.clear();
        // Some tests end with the events switched off; turning them on here keeps that from
        // reaching the next test.
        listen(true);
        // The depth is thread-local, so this resets it only for the thread that runs the tests.
        AG_GetThreadLocalStorage()->filterDepth = 0;
    }
    void TearDown() override { AG_GetThreadLocalStorage()->filterDepth = 0; }
    static void listen(bool on) {
        // The value 1 is a mere non-null mark and must never be called: the events arrive through
        // recordEvent, which was handed over at registration. Null switches the event off again.
        void* marker = on ? reinterpret_cast<void*>(1) : nullptr;
        AG_RegisterEvent(client, ZVAPI_EVENT_METHOD_ENTRY, marker);
        AG_RegisterEvent(client, ZVAPI_EVENT_METHOD_EXIT, marker);
    }
};

TEST_F(AgentInfoNatives, EntriesDeliverTheCallingMethodInsideTheBracket) {
    for (Native entry : {Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntry,
                         Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryNative,
                         Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryFiltered,
                         Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryNativeFiltered}) {
        seen.clear();
        entry(kKnownCaller, nullptr);
        entry(kUnknownCaller, nullptr);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].id, ZVAPI_EVENT_METHOD_ENTRY);
        // The record is compared through clientPart because the payload carries the client's view
        // of a method, not the hashed record itself.
        EXPECT_EQ(seen[0].method, clientPart(knownMethod)) << "the caller's record, as clients see it";
        EXPECT_EQ(seen[1].method, nullptr) << "a method the tables do not know arrives as null";
        EXPECT_EQ(seen[0].activeDuringDelivery, 1) << "delivery runs inside the bracket";
    }
    EXPECT_EQ(AG_GetThreadLocalStorage()->active, 0) << "the bracket is left again";
}

// The depth is 0 from SetUp, which is why the filtered exits deliver here just like the plain
// ones.
TEST_F(AgentInfoNatives, ExitsDeliverMethodExit) {
    for (Native exitNative : {Java_com_vdx_zorvak_agentinfo_AgentInfo_methodExit,
                              Java_com_vdx_zorvak_agentinfo_AgentInfo_methodExitNative,
                              Java_com_vdx_zorvak_agentinfo_AgentInfo_methodExitFiltered,
                              Java_com_vdx_zorvak_agentinfo_AgentInfo_methodExitNativeFiltered}) {
        seen.clear();
        exitNative(kKnownCaller, nullptr);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].id, ZVAPI_EVENT_METHOD_EXIT);
        EXPECT_EQ(seen[0].activeDuringDelivery, 1);
    }
}

using NumberedNative = void (*)(JNIEnv*, jclass, jint);

const NumberedNative kNumberedEntries[] = {
    Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryNumbered,
    Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryNativeNumbered,
    Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryFilteredNumbered,
    Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryNativeFilteredNumbered,
};

// Without a class-load event nothing is bound (the bound case runs through a VM in class_load_hook_test):
// a number handed out, one never handed out and any other word all enter with a null method.
TEST_F(AgentInfoNatives, NumberedEntriesOfUnboundNumbersDeliverANullMethod) {
    const int32_t reserved = AG_ReserveMethodNumber("app/NotYet", "m", "()V");
    ASSERT_GT(reserved, 0);
    for (NumberedNative entry : kNumberedEntries) {
        // The known caller's env is passed on purpose: a native that fell back to the env would
        // find knownMethod, so a null method shows that the number alone decides. The values cover
        // a reserved but unbound number, one beyond it, zero, negatives down to the smallest jint,
        // and a large positive one.
        for (jint number : {reserved, reserved + 1000, jint{0}, jint{-1}, jint{1 << 24}, INT32_MIN}) {
            seen.clear();
            entry(kKnownCaller, nullptr, number);
            ASSERT_EQ(seen.size(), 1u) << number;
            EXPECT_EQ(seen[0].id, ZVAPI_EVENT_METHOD_ENTRY);
            EXPECT_EQ(seen[0].method, nullptr) << "number " << number << ": the caller's frame is not asked";
            EXPECT_EQ(seen[0].activeDuringDelivery, 1);
        }
    }
    EXPECT_EQ(AG_GetThreadLocalStorage()->active, 0);
}

TEST_F(AgentInfoNatives, FilteredNumberedEntriesCountTheDepthLikeTheirTwins) {
    for (NumberedNative entry : {Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryFilteredNumbered,
                                 Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryNativeFilteredNumbered}) {
        // From 0 the entry delivers and leaves the depth at 0; from 1 it is silent and moves to 2;
        // from 2 it is silent and moves to 3.
        for (int32_t before : {0, 1, 2}) {
            seen.clear();
            AG_GetThreadLocalStorage()->filterDepth = before;
            entry(kKnownCaller, nullptr, 7);
            EXPECT_EQ(seen.size(), before == 0 ? 1u : 0u) << "depth " << before;
            EXPECT_EQ(AG_GetThreadLocalStorage()->filterDepth, before == 0 ? 0 : before + 1);
        }
    }
    seen.clear();
    AG_GetThreadLocalStorage()->filterDepth = 2;
    Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryNumbered(kKnownCaller, nullptr, 7);
    EXPECT_EQ(seen.size(), 1u) << "the plain numbered entry ignores the depth";
}

struct DepthCase {
    const char* what;
    Native native;
    int32_t depthBefore;
    bool delivers;
    int32_t depthAfter;
};

// Traced as a nested call: at depth 1 a filtered entry is silent and gives 2, its exit is silent
// and gives 1 again, and the next filtered exit, at 1, delivers. In these rows no native moves the
// depth from 0 to 1 or from 1 to 0; the exits count down only from 2 upwards.
const DepthCase kDepthCases[] = {
    {"filtered entry at 0", Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryFiltered, 0, true, 0},
    {"filtered entry at 1", Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryFiltered, 1, false, 2},
    {"filtered entry at 2", Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryFiltered, 2, false, 3},
    {"native filtered entry at 2", Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryNativeFiltered, 2,
     false, 3},
    {"filtered exit at 3", Java_com_vdx_zorvak_agentinfo_AgentInfo_methodExitFiltered, 3, false, 2},
    {"filtered exit at 2", Java_com_vdx_zorvak_agentinfo_AgentInfo_methodExitFiltered, 2, false, 1},
    {"filtered exit at 1", Java_com_vdx_zorvak_agentinfo_AgentInfo_methodExitFiltered, 1, true, 1},
    {"filtered exit at 0", Java_com_vdx_zorvak_agentinfo_AgentInfo_methodExitFiltered, 0, true, 0},
    {"native filtered exit at 3", Java_com_vdx_zorvak_agentinfo_AgentInfo_methodExitNativeFiltered, 3, false,
     2},
    {"native filtered exit at 1", Java_com_vdx_zorvak_agentinfo_AgentInfo_methodExitNativeFiltered, 1, true,
     1},
    {"plain entry ignores depth", Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntry, 2, true, 2},
    {"plain exit ignores depth", Java_com_vdx_zorvak_agentinfo_AgentInfo_methodExit, 3, true, 3},
};

TEST_F(AgentInfoNatives, FilteredNativesCountNestedCallsInsteadOfDelivering) {
    for (const DepthCase& c : kDepthCases) {
        seen.clear();
        AG_GetThreadLocalStorage()->filterDepth = c.depthBefore;
        c.native(kKnownCaller, nullptr);
        EXPECT_EQ(seen.size(), c.delivers ? 1u : 0u) << c.what;
        EXPECT_EQ(AG_GetThreadLocalStorage()->filterDepth, c.depthAfter) << c.what;
    }
}

TEST_F(AgentInfoNatives, FilteredDepthIsPerThread) {
    // At depth 2 a filtered entry on this thread would be swallowed, so the one event counted
    // below can only come from the other thread's own depth of 0.
    AG_GetThreadLocalStorage()->filterDepth = 2;
    std::thread other([] {
        Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryFiltered(kKnownCaller, nullptr);
        EXPECT_EQ(AG_GetThreadLocalStorage()->filterDepth, 0) << "a fresh thread starts at depth 0";
    });
    // The other thread appends to seen, so it must have ended before seen is read.
    other.join();
    EXPECT_EQ(seen.size(), 1u) << "the other thread was not inside a filtered method";
    EXPECT_EQ(AG_GetThreadLocalStorage()->filterDepth, 2);
}

// Runs call on another thread while this one holds susp_mutex; true when it finished meanwhile.
bool finishesWhileSuspensionMutexHeld(void (*call)()) {
    // Taken before the call is launched, so the call cannot slip through ahead of the lock.
    UT_MutexLock(&susp_mutex);
    // The async policy forces a real thread. A deferred call would run only inside wait(), and
    // wait_for would never report it ready.
    auto done = std::async(std::launch::async, call);
    bool finished = done.wait_for(std::chrono::milliseconds(300)) == std::future_status::ready;
    // Must come before the final wait: a call blocked on the mutex could otherwise never finish,
    // and this function would hang instead of returning false.
    UT_MutexUnlock(&susp_mutex);
    done.wait();
    return finished;
}

TEST_F(AgentInfoNatives, WithoutCallbacksTheNativesNeverTouchTheSuspensionMutex) {
    listen(false);
    EXPECT_TRUE(finishesWhileSuspensionMutexHeld([] {
        Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntry(kKnownCaller, nullptr);
        Java_com_vdx_zorvak_agentinfo_AgentInfo_methodExit(kKnownCaller, nullptr);
        Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryFiltered(kKnownCaller, nullptr);
        Java_com_vdx_zorvak_agentinfo_AgentInfo_methodExitNativeFiltered(kKnownCaller, nullptr);
    }));
    EXPECT_TRUE(seen.empty());
    listen(true);
    EXPECT_TRUE(finishesWhileSuspensionMutexHeld([] {
        Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntry(kKnownCaller, nullptr);
        Java_com_vdx_zorvak_agentinfo_AgentInfo_methodExit(kKnownCaller, nullptr);
    })) << "while nobody suspends, the bracket takes no mutex either";
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(AgentInfoNatives, WithACallbackAnEntryWaitsOutASuspension) {
    listen(true);
    AG_Suspend();
    // The entry needs a thread of its own, since the test's thread must stay free to lift the
    // suspension.
    auto entry = std::async(std::launch::async, [] {
        Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntry(kKnownCaller, nullptr);
    });
    // A non-fatal check, so that a failure still reaches AG_Resume. Returning early would leave
    // the suspension in force, and the future's destructor, which waits for the async call, would
    // block on it.
    EXPECT_EQ(entry.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "another thread's entry delivered while the suspension held";
    EXPECT_TRUE(seen.empty());
    AG_Resume();
    entry.wait();
    EXPECT_EQ(seen.size(), 1u) << "delivered once the suspension is lifted";
}

TEST_F(AgentInfoNatives, LineExecuteGoesToClientZeroWithTheLowSixteenBits) {
    listen(false);  // client 0 has registered nothing: the line still reaches it
    // Only the low half of the argument survives: 0x12345 arrives as 0x2345, -1 as 0xFFFF, and
    // 0x10000 as 0, which is still delivered.
    const struct {
        jint argument;
        uint32_t line;
    } cases[] = {{17, 17}, {0x12345, 0x2345}, {-1, 0xFFFF}, {0x10000, 0}, {65535, 65535}};
    for (const auto& c : cases) {
        seen.clear();
        Java_com_vdx_zorvak_agentinfo_AgentInfo_lineExecute(kKnownCaller, nullptr, c.argument);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].id, ZVAPI_EVENT_LINE_EXECUTE);
        EXPECT_EQ(seen[0].line, c.line) << "argument " << c.argument;
        EXPECT_EQ(seen[0].activeDuringDelivery, 1) << "line events pass the bracket";
    }
}

}  // namespace
