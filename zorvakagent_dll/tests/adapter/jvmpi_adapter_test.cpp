// The profiler-interface adapter against a synthetic JVMPI VM: loading and the HotSpot heuristics,
// which events the table enables, and how JVMPI events become agent events. Each case loads the agent
// in a child process of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>

#include "synthetic_vm.h"
#include "ut_error.h"
#include "zv_test/child_process.h"

using zv_test::ChildResult;
using zv_test::expectClean;
using zv_test::runInChild;

namespace {

// One synthetic VM exists per process. A test body sets it up inside its child, so grants,
// refusals and recorded calls do not carry over to the next case.
SyntheticVm& vm() {
    return SyntheticVm::instance();
}

// ---- Loading ------------------------------------------------------------------------------------

struct LoadCase {
    const char* what;
    // Which JVMPI versions the synthetic VM hands out when the agent asks for its interface. With
    // both false, load() must return -1.
    bool grant11, grant10;
    uintptr_t spread;  // of words 25 to 27
    // False leaves word 26 null, which makes the closeness of the words count for nothing.
    bool word26;
    int expectResult;
    bool expectWarning;
    int expectForced;
    // Null where loading fails, since the child then prints no holder line to compare.
    const char* expectHolder;
};

const LoadCase kLoadCases[] = {
    {"JVMPI 1.1 is HotSpot", true, true, 4096, true, 0, false, 1, "com/vdx/zorvak/agentinfo/AgentInfo"},
    {"1.0 with words close together", false, true, 8, true, 0, true, 1, "com/vdx/zorvak/agentinfo/AgentInfo"},
    {"1.0 with words 127 apart", false, true, 127, true, 0, true, 1, "com/vdx/zorvak/agentinfo/AgentInfo"},
    {"1.0 with words 128 apart", false, true, 128, true, 0, false, 0, "java/lang/Object"},
    {"1.0 with word 26 null", false, true, 8, false, 0, false, 0, "java/lang/Object"},
    {"no JVMPI at all", false, false, 8, true, -1, false, 0, nullptr},
};

TEST(JvmpiAdapterLoading, VersionsAndHotSpotHeuristics) {
    for (const LoadCase& c : kLoadCases) {
        ChildResult r = runInChild([&] {
            vm().grant11 = c.grant11;
            vm().grant10 = c.grant10;
            // The grants and the words must be in place before load(), which is when the agent
            // looks at them.
            vm().placeIdentityWords(0x7f0000100000, c.spread, c.word26);
            int result = vm().load();
            // The child prints its findings and the parent judges them, so that a mismatch is
            // reported with the row's description. The interface table is asked for only after a
            // successful load.
            printf("result=%d forced=%d\n", result, force_jvmpi);
            if (result == 0) printf("holder=%s\n", AG_GetZVAPIInterface()->getKODEXClass());
            return 0;
        });
        expectClean(r);
        // The trailing space ends the number, so an expected 1 could not be satisfied by a printed
        // 10.
        EXPECT_NE(r.out.find("result=" + std::to_string(c.expectResult) + " "), std::string::npos)
            << c.what << r.out;
        EXPECT_NE(r.out.find("forced=" + std::to_string(c.expectForced)), std::string::npos)
            << c.what << r.out;
        if (c.expectHolder != nullptr) {
            EXPECT_NE(r.out.find(std::string("holder=") + c.expectHolder), std::string::npos)
                << c.what << r.out;
        }
        // Held as a truth value and compared with the row, so a warning that appears where none is
        // due fails just like a missing one.
        const bool warned =
            r.err.find("Warning: VM not fully supported: appears to be pre-release HotSpot\n") !=
            std::string::npos;
        EXPECT_EQ(warned, c.expectWarning) << c.what << r.err;
        if (c.expectResult == -1) {
            EXPECT_NE(r.err.find("Unsupported VM: lacks required JVMPI support\n"), std::string::npos)
                << r.err;
        }
    }
}

TEST(JvmpiAdapterLoading, FillsTheJdk12ClientTable) {
    ChildResult r = runInChild([] {
        CHILD_CHECK(vm().load() == 0);
        ZVAPI_Interface* t = AG_GetZVAPIInterface();
        CHILD_CHECK(t != nullptr && t->version == 1 && t->vmKind == ZVAPI_VM_JDK12);
        CHILD_CHECK(AG_GetVM() == ZVAPI_VM_JDK12);
        // These two entries are the VM's own functions, passed through without a wrapper; the ones
        // below are only checked for being filled in.
        CHILD_CHECK(t->runGC == vm().table.RunGC && t->enableGC == vm().table.EnableGC);
        CHILD_CHECK(t->freeMemory && t->totalMemory && t->suspendThread && t->resumeThread && t->heapDump &&
                    t->callTrace && t->completeCallTrace && t->monitorDump && t->getJNIEnv &&
                    t->objectIdFromRef);
        CHILD_CHECK(t->reserved[0] == nullptr && t->reserved[4] == nullptr);
        CHILD_CHECK(jdk11 == 0);
        // NotifyEvent is the one entry of the JVMPI table that the agent supplies. Left null, the
        // VM would have no function to deliver events to.
        CHILD_CHECK(vm().table.NotifyEvent != nullptr);
        // JVMPI 1.1: object identifiers come from the VM with the collector held off.
        CHILD_CHECK(t->objectIdFromRef(reinterpret_cast<void*>(0x1000)) == 0x1001);
        // Back at zero after the call, so each time the collector was disabled for the lookup it
        // was enabled again.
        CHILD_CHECK(vm().gcDisabled == 0);
        return 0;
    });
    expectClean(r);
}

TEST(JvmpiAdapterLoading, TheIbmVendorUndoesTheHotSpotSetUp) {
    ChildResult r = runInChild([] {
        RecordingClient client("ibm", {27});
        InstrumentationState |= ZVAPI_INSTR_TIMING;
        CHILD_CHECK(vm().load("-zv_vm_vendor=ibm") == 0);
        // force_jvmpi stays 1, so the HotSpot detection did run; what the vendor option takes back
        // is the holder class, which is java/lang/Object again.
        CHILD_CHECK(vm_vendor == 2 && force_jvmpi == 1);
        CHILD_CHECK(std::string(AG_GetZVAPIInterface()->getKODEXClass()) == "java/lang/Object");
        // Nothing deferred and no early-class test: an unreadable class goes to the clients at once.
        JVMPI_Event hook{};
        // Three bytes cannot be a class file, whose header alone is longer. The hook event must
        // reach the client all the same.
        unsigned char bytes[3] = {1, 2, 3};
        hook.event_type = JVMPI_EVENT_CLASS_LOAD_HOOK;
        hook.env_id = &vm().env;
        hook.u.class_load_hook.class_data = bytes;
        hook.u.class_load_hook.class_data_len = 3;
        vm().send(hook);
        CHILD_CHECK(client.count(27) == 1);
        return 0;
    });
    expectClean(r);
}

// ---- The event table ----------------------------------------------------------------------------

struct EnableCase {
    const char* what;
    uint32_t presetFlags;          // ORed into the flag word before loading
    std::vector<int32_t> listens;  // agent events a client registered
    std::set<jint> expectOn;       // beyond the always-on rows
    std::set<jint> expectOff;
};

// Seven rows that must be on in each case below, whatever the flags and listeners. They are
// checked separately, so expectOn lists just what a case adds.
const std::set<jint> kAlwaysOn = {
    JVMPI_EVENT_ARENA_DELETE,  JVMPI_EVENT_GC_START,     JVMPI_EVENT_GC_FINISH, JVMPI_EVENT_JVM_SHUT_DOWN,
    JVMPI_EVENT_JVM_INIT_DONE, JVMPI_EVENT_THREAD_START, JVMPI_EVENT_THREAD_END};

// The two method cases with preset flags differ in one bit. 0x300 is 0x100 plus 0x200: the first
// keeps plain entries off, the second brings entries with the object instead. With 0x100 alone
// neither entry event is on, yet exits stay on in both.
const EnableCase kEnableCases[] = {
    {"no listener: the hook is on for the default flag word",
     0,
     {},
     {JVMPI_EVENT_CLASS_LOAD_HOOK},
     {JVMPI_EVENT_METHOD_ENTRY, JVMPI_EVENT_METHOD_EXIT, JVMPI_EVENT_CLASS_LOAD, JVMPI_EVENT_OBJECT_ALLOC,
      JVMPI_EVENT_OBJECT_MOVE, JVMPI_EVENT_MONITOR_WAIT}},
    {"method listeners get profiler-interface method events",
     0,
     {1, 2},
     {JVMPI_EVENT_METHOD_ENTRY, JVMPI_EVENT_METHOD_EXIT},
     {JVMPI_EVENT_METHOD_ENTRY2}},
    {"threads keep entries off, 0x200 turns entry-with-object on",
     0x300,
     {1, 2},
     {JVMPI_EVENT_METHOD_ENTRY2, JVMPI_EVENT_METHOD_EXIT},
     {JVMPI_EVENT_METHOD_ENTRY}},
    {"threads without 0x200: no entry events at all",
     0x100,
     {1, 2},
     {JVMPI_EVENT_METHOD_EXIT},
     {JVMPI_EVENT_METHOD_ENTRY, JVMPI_EVENT_METHOD_ENTRY2}},
    {"class-load listeners also follow object moves",
     0,
     {0},
     {JVMPI_EVENT_CLASS_LOAD, JVMPI_EVENT_OBJECT_MOVE},
     {}},
    {"monitor and object listeners",
     0,
     {14, 15, 16, 17, 7, 8, 9},
     {JVMPI_EVENT_MONITOR_CONTENDED_ENTER, JVMPI_EVENT_MONITOR_CONTENDED_ENTERED, JVMPI_EVENT_MONITOR_WAIT,
      JVMPI_EVENT_MONITOR_WAITED, JVMPI_EVENT_OBJECT_ALLOC, JVMPI_EVENT_OBJECT_FREE, JVMPI_EVENT_OBJECT_MOVE},
     {JVMPI_EVENT_CLASS_LOAD}},
};

TEST(JvmpiAdapterEventTable, EnablesRowsByModeFlagsAndListeners) {
    for (const EnableCase& c : kEnableCases) {
        ChildResult r = runInChild([&] {
            RecordingClient client("table", c.listens);
            // ORed rather than assigned, so the default flag word keeps its bits; the first case
            // relies on them for the class-load hook. Listeners and flags both come before load(),
            // which decides the rows.
            InstrumentationState |= c.presetFlags;
            CHILD_CHECK(vm().load() == 0);
            for (jint e : kAlwaysOn) CHILD_CHECK(vm().isEnabled(e));
            // Differences are printed instead of checked, so one run shows all the wrong rows of a
            // case. No output at all is the pass condition, tested in the parent.
            for (jint e : c.expectOn)
                if (!vm().isEnabled(e)) printf("missing %d\n", e);
            for (jint e : c.expectOff)
                if (vm().isEnabled(e)) printf("unexpected %d\n", e);
            return 0;
        });
        expectClean(r);
        EXPECT_EQ(r.out, "") << c.what;
    }
}

TEST(JvmpiAdapterEventTable, AnEventTheVmRefusesFailsTheLoad) {
    ChildResult r = runInChild([] {
        vm().refuse = {JVMPI_EVENT_GC_START};
        int result = vm().load();
        CHILD_CHECK(result == -1);
        // Rows are enabled in table order and the first refusal ends the walk. GC_FINISH comes
        // after the refused GC_START and so must never have been enabled.
        CHILD_CHECK(!vm().isEnabled(JVMPI_EVENT_GC_FINISH) && "rows after the failure stay untouched");
        return 0;
    });
    expectClean(r);
    EXPECT_NE(r.err.find("Unsupported VM: lacks required JVMPI event\n"), std::string::npos) << r.err;
}

TEST(JvmpiAdapterEventTable, AFlagWordChangedAfterStartUpSwitchesTheEventsItSelects) {
    ChildResult r = runInChild([] {
        RecordingClient client("late", {1, 2});
        CHILD_CHECK(vm().load() == 0);
        CHILD_CHECK(vm().isOn(JVMPI_EVENT_METHOD_ENTRY) && vm().isOn(JVMPI_EVENT_METHOD_EXIT));
        // Sorted in a copy, so the order in which the agent reserves the events does not matter;
        // the expected list is written in ascending order to match. Entry with object is reserved
        // although it is off at this point, because a later flag change may want it.
        std::vector<jint> reserved = vm().reserved;
        std::sort(reserved.begin(), reserved.end());
        CHILD_CHECK((reserved == std::vector<jint>{JVMPI_EVENT_METHOD_ENTRY, JVMPI_EVENT_METHOD_ENTRY2,
                                                   JVMPI_EVENT_METHOD_EXIT}) &&
                    "method listeners may want the VM's method events later");

        // The first argument names the bits to set, the second those to clear. Moving from
        // profiler-interface methods to rewritten ones must switch off both of the VM's method
        // events.
        AG_SetInstrumentation(ZVAPI_INSTR_KODEX_METHODS, ZVAPI_INSTR_JVMPI_METHODS);
        CHILD_CHECK(!vm().isOn(JVMPI_EVENT_METHOD_ENTRY) && !vm().isOn(JVMPI_EVENT_METHOD_EXIT));
        // Here nothing is cleared: the rewritten-methods bit from the call before is still set,
        // and the object bit alone brings entry with object back.
        AG_SetInstrumentation(ZVAPI_INSTR_OBJECT_ENTRY, 0);
        CHILD_CHECK(vm().isOn(JVMPI_EVENT_METHOD_ENTRY2) && !vm().isOn(JVMPI_EVENT_METHOD_ENTRY));
        // Setting one bit and clearing two in a single call returns to the state after loading:
        // plain entries and exits on, entry with object off.
        AG_SetInstrumentation(ZVAPI_INSTR_JVMPI_METHODS,
                              ZVAPI_INSTR_KODEX_METHODS | ZVAPI_INSTR_OBJECT_ENTRY);
        CHILD_CHECK(vm().isOn(JVMPI_EVENT_METHOD_ENTRY) && vm().isOn(JVMPI_EVENT_METHOD_EXIT) &&
                    !vm().isOn(JVMPI_EVENT_METHOD_ENTRY2));
        // The VM's records of enable and disable calls are added up, so a needless switch in
        // either direction would show as a larger sum. The bit set next is already set.
        size_t switches = vm().enabled.size() + vm().disabled.size();
        AG_SetInstrumentation(ZVAPI_INSTR_JVMPI_METHODS, 0);
        CHILD_CHECK(vm().enabled.size() + vm().disabled.size() == switches &&
                    "an unchanged word switches nothing");
        CHILD_CHECK(vm().isOn(JVMPI_EVENT_CLASS_LOAD_HOOK) && vm().isOn(JVMPI_EVENT_GC_START) &&
                    "rows the word does not decide stay as they are");
        return 0;
    });
    expectClean(r);
}

// The client listens to event 0 and to neither method event, so there is no method row that a
// later flag change could have to switch on.
TEST(JvmpiAdapterEventTable, WithoutMethodListenersNothingIsReserved) {
    ChildResult r = runInChild([] {
        RecordingClient client("quiet", {0});
        CHILD_CHECK(vm().load() == 0);
        CHILD_CHECK(vm().reserved.empty());
        return 0;
    });
    expectClean(r);
}

// ---- Method events ------------------------------------------------------------------------------

constexpr uintptr_t kRunMethod = 0x4400;
// The method identifiers are arbitrary distinct keys: addMethod files a record under one, and the
// events sent later carry the same value for the agent to look up.
constexpr uintptr_t kExcludedMethod = 0x4410;
constexpr uintptr_t kFilteredMethod = 0x4420;

// The new record is handed to the agent's method table and not deleted here, since later events
// find it there by its identifier. Without filter flags, a method is reported normally.
void addMethod(uintptr_t id, const char* name, int32_t filterFlags = 0) {
    auto* m = new AG_HashedMethod(id);
    m->name = name;
    m->filterFlags = filterFlags;
    AG_AddHashedMethod(m);
}

TEST(JvmpiAdapterMethods, EntriesAndExitsBeforeInitialisationGiveNoEvents) {
    ChildResult r = runInChild([] {
        RecordingClient client("methods", {1, 2, 28});
        CHILD_CHECK(vm().load() == 0);
        // The method is known before the first events are sent, so their absence can only come
        // from the VM not being initialised, not from a failed lookup.
        addMethod(kRunMethod, "run");
        vm().method(JVMPI_EVENT_METHOD_ENTRY, kRunMethod);
        vm().method(JVMPI_EVENT_METHOD_EXIT, kRunMethod);
        CHILD_CHECK(client.count(1) == 0 && client.count(2) == 0);
        vm().initDone();
        CHILD_CHECK(client.count(28) == 1);
        CHILD_CHECK(client.events(28)[0].pointer == &vm().env);
        vm().method(JVMPI_EVENT_METHOD_ENTRY, kRunMethod);
        vm().method(JVMPI_EVENT_METHOD_EXIT, kRunMethod);
        auto entries = client.events(1);
        CHILD_CHECK(entries.size() == 1 && entries[0].name == "run");
        // The thread's count of running deliveries, as seen inside the client: one, so a single
        // bracket was entered around the event.
        CHILD_CHECK(entries[0].active == 1);
        CHILD_CHECK(client.count(2) == 1);
        return 0;
    });
    expectClean(r);
}

TEST(JvmpiAdapterMethods, FiltersExclusionsAndTheExitClient) {
    ChildResult r = runInChild([] {
        // Registration order matters here. Both clients ask for exits, but just the one registered
        // last gets them, which is why first has no exits at all below.
        RecordingClient first("first", {1, 2});
        RecordingClient last("last", {2});
        CHILD_CHECK(vm().load() == 0);
        vm().initDone();
        addMethod(kExcludedMethod, "excluded", ZVAPI_METHOD_EXCLUDED);
        addMethod(kFilteredMethod, "filtered", ZVAPI_METHOD_FILTERED);
        addMethod(kRunMethod, "run");
        ZVAPI_Thread_Local* self = AG_GetThreadLocalStorage();

        // An excluded method is silent on entry and exit, and neither client sees anything of it.
        vm().method(JVMPI_EVENT_METHOD_ENTRY, kExcludedMethod);
        vm().method(JVMPI_EVENT_METHOD_EXIT, kExcludedMethod);
        CHILD_CHECK(first.events().empty() && last.events().empty());

        vm().method(JVMPI_EVENT_METHOD_ENTRY, kRunMethod);
        vm().method(JVMPI_EVENT_METHOD_EXIT, kRunMethod);
        CHILD_CHECK(first.count(1) == 1);
        CHILD_CHECK(first.count(2) == 0 && last.count(2) == 1 &&
                    "exits go to the last registered client only");

        self->filterDepth = 1;  // inside a filtered method, as its client set it
        vm().method(JVMPI_EVENT_METHOD_ENTRY, kFilteredMethod);
        // The filtered entry raises the depth from 1 to 2 and is not reported: first still has the
        // one entry from before.
        CHILD_CHECK(self->filterDepth == 2 && first.count(1) == 1);
        vm().method(JVMPI_EVENT_METHOD_ENTRY, kRunMethod);
        CHILD_CHECK(self->filterDepth == 2 && first.count(1) == 2 &&
                    "an unfiltered callee is still reported");
        vm().method(JVMPI_EVENT_METHOD_EXIT, kRunMethod);
        // This exit belongs to the unfiltered method, yet it is the one that takes the depth from
        // 2 to 1 and gets lost. The next exit, of the filtered method, finds depth 1, leaves it
        // there and is delivered. Exits thus go by the depth and not by the method they name.
        CHILD_CHECK(self->filterDepth == 1 && last.count(2) == 1 && "exits at depth 2 only count down");
        vm().method(JVMPI_EVENT_METHOD_EXIT, kFilteredMethod);
        CHILD_CHECK(self->filterDepth == 1 && last.count(2) == 2);
        return 0;
    });
    expectClean(r);
}

// ---- Threads ------------------------------------------------------------------------------------

void threadStart(JNIEnv* on, JNIEnv* thread, const char* name) {
    JVMPI_Event event{};
    event.event_type = JVMPI_EVENT_THREAD_START;
    // env_id is the thread that reports the start, thread_env_id the one being started. The tests
    // below pass the same environment twice for a thread reporting itself, and two different ones
    // for a start seen from outside.
    event.env_id = on;
    event.u.thread_start.thread_name = name;
    event.u.thread_start.group_name = "main";
    event.u.thread_start.parent_name = "system";
    event.u.thread_start.thread_id = reinterpret_cast<jobjectID>(uintptr_t{0x7700});
    event.u.thread_start.thread_env_id = thread;
    vm().send(event);
}

TEST(JvmpiAdapterThreads, StartOnTheThreadItselfIsDeliveredAtOnce) {
    ChildResult r = runInChild([] {
        RecordingClient client("threads", {5, 6});
        CHILD_CHECK(vm().load() == 0);
        threadStart(&vm().env, &vm().env, "worker");
        auto starts = client.events(5);
        CHILD_CHECK(starts.size() == 1 && starts[0].name == "worker");
        auto* t = static_cast<const ZVAPI_Thread*>(starts[0].pointer);
        // The reporting thread is the new thread, so the agent can take its native identity and
        // suspend handle on the spot.
        CHILD_CHECK(t->known == 1 && pthread_equal(t->nativeThread, pthread_self()));
        CHILD_CHECK(pthread_equal(t->suspendHandle, pthread_self()));
        CHILD_CHECK(std::string(t->groupName) == "main" && std::string(t->parentName) == "system");
        CHILD_CHECK(t->threadObject == 0x7700);
        threadStart(&vm().env, &vm().env, "worker");
        CHILD_CHECK(client.count(5) == 1 && "a known environment is not started twice");
        vm().send(JVMPI_EVENT_THREAD_END, &vm().env);
        // The end carries the very record that the start delivered. The pointer is just compared
        // here, not followed, as the thread has ended.
        CHILD_CHECK(client.count(6) == 1 && client.events(6)[0].pointer == t);
        vm().send(JVMPI_EVENT_THREAD_END, &vm().env);
        CHILD_CHECK(client.count(6) == 1 && "an unknown thread's end delivers nothing");
        return 0;
    });
    expectClean(r);
}

TEST(JvmpiAdapterThreads, StartReportedFromAnotherThreadWaitsForTheThreadsOwnFirstEvent) {
    ChildResult r = runInChild([] {
        RecordingClient client("threads", {5, 14});
        CHILD_CHECK(vm().load() == 0);
        // The event runs on this thread, whose native identity is not that of the new thread, so
        // the start is held back until the new thread is heard from.
        threadStart(&vm().env, &vm().otherEnv, "late");
        CHILD_CHECK(client.count(5) == 0);
        // Written by the other thread and read after join(), which orders the two accesses.
        UT_ThreadId worker{};
        std::thread other([&] {
            worker = pthread_self();
            JVMPI_Event event{};
            event.event_type = JVMPI_EVENT_MONITOR_CONTENDED_ENTER;
            event.env_id = &vm().otherEnv;
            event.u.monitor.object = reinterpret_cast<jobjectID>(uintptr_t{0x99});
            vm().send(event);
            // Sent twice to show that the pending start is delivered once: one start and two
            // contended enters make the three events checked below.
            vm().send(event);
        });
        other.join();
        auto seen = client.events();
        CHILD_CHECK(seen.size() == 3);
        CHILD_CHECK(seen[0].id == 5 && seen[0].name == "late" &&
                    "the start comes before the thread's own event");
        CHILD_CHECK(seen[1].id == 14 && seen[1].word == 0x99 && seen[2].id == 14);
        auto* t = static_cast<const ZVAPI_Thread*>(seen[0].pointer);
        CHILD_CHECK(t->known == 1 && pthread_equal(t->nativeThread, worker));
        CHILD_CHECK(pthread_equal(t->suspendHandle, worker) && "the late thread can be suspended");
        // The held-back start is delivered on the new thread itself, not on the one that first
        // reported it.
        CHILD_CHECK(pthread_equal(seen[0].thread, worker));
        return 0;
    });
    expectClean(r);
}

// ---- Monitors, objects, collections, shut-down ---------------------------------------------------

TEST(JvmpiAdapterEvents, MonitorEventsCarryTheObjectAndTimeout) {
    ChildResult r = runInChild([] {
        RecordingClient client("monitors", {14, 15, 16, 17});
        CHILD_CHECK(vm().load() == 0);
        // Listed in the order of the agent's event numbers, so the event at index i must arrive as
        // 14 + i.
        const jint types[] = {JVMPI_EVENT_MONITOR_CONTENDED_ENTER, JVMPI_EVENT_MONITOR_CONTENDED_ENTERED,
                              JVMPI_EVENT_MONITOR_WAIT, JVMPI_EVENT_MONITOR_WAITED};
        for (jint type : types) {
            JVMPI_Event event{};
            event.event_type = type;
            event.env_id = &vm().env;
            // The event's data is a union: waits use the member with a time-out, contention the
            // one with the object alone. Filling the wrong member would leave the adapter reading
            // other fields.
            if (type == JVMPI_EVENT_MONITOR_WAIT || type == JVMPI_EVENT_MONITOR_WAITED) {
                event.u.monitor_wait.object = reinterpret_cast<jobjectID>(uintptr_t{0x51});
                event.u.monitor_wait.timeout = 250;
            } else {
                event.u.monitor.object = reinterpret_cast<jobjectID>(uintptr_t{0x51});
            }
            vm().send(event);
        }
        auto seen = client.events();
        CHILD_CHECK(seen.size() == 4);
        for (int i = 0; i < 4; ++i)
            CHILD_CHECK(seen[i].id == 14 + i && seen[i].word == 0x51 && seen[i].active == 1);
        CHILD_CHECK(seen[2].wide == 250 && seen[3].wide == 250);
        return 0;
    });
    expectClean(r);
}

TEST(JvmpiAdapterEvents, ACollectionHoldsTheZorvakLockAndCountsAsOneDelivery) {
    ChildResult r = runInChild([] {
        RecordingClient client("gc", {8, 11, 12});
        CHILD_CHECK(vm().load() == 0);
        // Collection events come without a thread environment, so the adapter has to find the
        // thread's state some other way than through env_id.
        vm().send(JVMPI_EVENT_GC_START, nullptr);
        ZVAPI_Thread_Local* self = AG_GetThreadLocalStorage();
        // Start and finish are two separate notifications, but the count raised by the start stays
        // up between them, and so does the lock. Code that runs between the two must not expect
        // either to be released.
        CHILD_CHECK(self->active == 1 && "the bracket stays entered until the finish");
        CHILD_CHECK(UT_Locked(UT_LOCK_ZORVAK) != 0);
        JVMPI_Event free{};
        free.event_type = JVMPI_EVENT_OBJECT_FREE;
        free.u.obj_free.obj_id = reinterpret_cast<jobjectID>(uintptr_t{0x77});
        vm().send(free);
        vm().send(JVMPI_EVENT_GC_FINISH, nullptr);
        CHILD_CHECK(self->active == 0 && UT_Locked(UT_LOCK_ZORVAK) == 0);
        auto seen = client.events();
        CHILD_CHECK(seen.size() == 3 && seen[0].id == 11 && seen[1].id == 8 && seen[2].id == 12);
        CHILD_CHECK(seen[0].zorvakLockHeld && seen[2].zorvakLockHeld);
        // The count is still 1 while the free is delivered; a bracket of its own would have made
        // it 2.
        CHILD_CHECK(seen[0].active == 1 && seen[1].active == 1 &&
                    "no bracket of their own inside the collection");
        CHILD_CHECK(seen[1].word == 0x77);
        return 0;
    });
    expectClean(r);
}

TEST(JvmpiAdapterEvents, AnUnpairedCollectionEventLeavesTheBracketAndTheZorvakLockBalanced) {
    ChildResult r = runInChild([] {
        RecordingClient client("gc", {11, 12});
        CHILD_CHECK(vm().load() == 0);
        ZVAPI_Thread_Local* self = AG_GetThreadLocalStorage();
        vm().send(JVMPI_EVENT_GC_FINISH, nullptr);  // its start came before the events were on
        // With no start before it, the finish must not lower either count, which would otherwise
        // drop below zero.
        CHILD_CHECK(self->active == 0 && numactive == 0 && "no leave without an enter");
        vm().send(JVMPI_EVENT_GC_START, nullptr);
        vm().send(JVMPI_EVENT_GC_START, nullptr);  // the earlier start lost its finish
        // The second start finds the bracket already open and takes neither the count nor the lock
        // again. A second hold would survive the single finish that follows and keep other threads
        // out.
        CHILD_CHECK(self->active == 1 && UT_Locked(UT_LOCK_ZORVAK) == 1 && "held once, not twice");
        vm().send(JVMPI_EVENT_GC_FINISH, nullptr);
        CHILD_CHECK(self->active == 0 && numactive == 0 && UT_Locked(UT_LOCK_ZORVAK) == 0);
        // Four events were sent (finish, start, start, finish) and four arrive: the pairing
        // governs the lock and the count, not the delivery.
        CHILD_CHECK(client.events().size() == 4 && "every event still reaches the client");
        return 0;
    });
    expectClean(r);
}

TEST(JvmpiAdapterEvents, AllocationsLookUpTheirClassOnlyForObjectsWhenHeapDataIsOn) {
    ChildResult r = runInChild([] {
        RecordingClient client("alloc", {0, 7});
        InstrumentationState |= ZVAPI_INSTR_HEAP;
        CHILD_CHECK(vm().load() == 0);
        // One empty element gives the event a valid methods pointer, while the zero-initialised
        // event states that there are no methods.
        JVMPI_Method none[1] = {};
        JVMPI_Event load{};
        load.event_type = JVMPI_EVENT_CLASS_LOAD;
        load.env_id = &vm().env;
        load.u.class_load.class_name = "app/Thing";
        load.u.class_load.methods = none;
        load.u.class_load.class_id = reinterpret_cast<jobjectID>(uintptr_t{0xC0});
        vm().send(load);
        // The record delivered for the loaded class is what the allocations below must lead back
        // to. at(0) throws if the load was not delivered.
        const void* klass = client.events(0).at(0).pointer;
        const struct {
            jint kind;
            bool looked;
        } cases[] = {{JVMPI_NORMAL_OBJECT, true}, {JVMPI_CLASS, true}, {JVMPI_INT, false}};
        for (const auto& c : cases) {
            client.clear();
            JVMPI_Event alloc{};
            alloc.event_type = JVMPI_EVENT_OBJECT_ALLOC;
            alloc.env_id = &vm().env;
            // The class identifier is the same in all three cases, the int array included, so the
            // kind alone decides whether the adapter looks the class up. Despite its name,
            // is_array holds that kind and not a yes or no.
            alloc.u.obj_alloc.class_id = reinterpret_cast<jobjectID>(uintptr_t{0xC0});
            alloc.u.obj_alloc.is_array = c.kind;
            alloc.u.obj_alloc.obj_id = reinterpret_cast<jobjectID>(uintptr_t{0xAB});
            vm().send(alloc);
            auto seen = client.events(7);
            CHILD_CHECK(seen.size() == 1 && seen[0].word == 0xAB);
            // Two truth values compared: objects and object arrays must carry the class record,
            // and the int array must not.
            CHILD_CHECK((seen[0].pointer == klass) == c.looked);
        }
        return 0;
    });
    expectClean(r);
}

TEST(JvmpiAdapterEvents, ShutDownIsDeliveredAndForgetsTheVm) {
    ChildResult r = runInChild([] {
        RecordingClient client("exit", {4});
        CHILD_CHECK(vm().load() == 0);
        // The table is fetched before the shut-down and used after it: its functions must stay
        // callable and answer with null or 0 instead of reaching into the VM that is gone.
        ZVAPI_Interface* t = AG_GetZVAPIInterface();
        CHILD_CHECK(t->getJNIEnv() == &vm().env && "attached through the invocation interface");
        vm().send(JVMPI_EVENT_JVM_SHUT_DOWN, &vm().env);
        CHILD_CHECK(client.count(4) == 1);
        CHILD_CHECK(t->getJNIEnv() == nullptr && "no environment once the VM is gone");
        CHILD_CHECK(t->freeMemory() == 0);
        return 0;
    });
    expectClean(r);
}

TEST(JvmpiAdapterEvents, RepeatedArenaDeletesWarnFromTheSecondOn) {
    ChildResult r = runInChild([] {
        CHILD_CHECK(vm().load() == 0);
        for (int i = 0; i < 3; ++i) vm().send(JVMPI_EVENT_ARENA_DELETE, &vm().env);
        return 0;
    });
    expectClean(r);
    // Three deletes should give two warnings. Each search starts one character past the previous
    // hit, so it cannot find the same text again, and the third must come up empty.
    size_t first = r.err.find("** WARNING ** Zorvak object tracking problem\n");
    ASSERT_NE(first, std::string::npos) << r.err;
    size_t second = r.err.find("** WARNING ** Zorvak object tracking problem\n", first + 1);
    EXPECT_NE(second, std::string::npos) << "the third delete warns again";
    EXPECT_EQ(r.err.find("** WARNING **", second + 1), std::string::npos) << "the first delete is silent";
}

// ---- Services -----------------------------------------------------------------------------------

// A worker whose progress shows whether it is stopped; its handle is what the agent learns of a thread.
struct Spinner {
    // Declaration order matters: members are initialised from top to bottom, and the thread starts
    // running inside its own initialiser. Were it declared first, it could use the counters and
    // the handle before they exist.
    std::atomic<long> count{0};
    std::atomic<bool> stop{false};
    std::atomic<UT_ThreadId> handle{};
    std::thread thread{[this] {
        handle = UT_CurrentThread();
        while (!stop) count.fetch_add(1, std::memory_order_relaxed);
    }};
    // A std::thread destroyed while still joinable ends the process, hence the join. A worker that
    // is still suspended would never see stop and would block it, so a test must resume the thread
    // before the Spinner goes out of scope.
    ~Spinner() {
        stop = true;
        thread.join();
    }
    // Compares the count across 60 milliseconds. A running worker is expected to add to it in that
    // time, whereas a stopped one leaves it unchanged.
    bool progresses() {
        long before = count.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        return count.load() != before;
    }
};

TEST(JvmpiAdapterServices, TheVmStopsItsOwnThreadsAndTheSignalFormOnlyThoseItDoesNotKnow) {
    ChildResult r = runInChild([] {
        CHILD_CHECK(vm().load() == 0);
        ZVAPI_Interface* table = AG_GetZVAPIInterface();
        Spinner spinner;
        while (spinner.count.load() == 0) std::this_thread::yield();
        // The record joins two unrelated threads on purpose: its key is the synthetic VM's other
        // environment, its handle the spinner. A request through the VM shows up in suspendedEnvs,
        // and one by signal stops the spinner, so the test can tell which way was taken.
        AG_HashedThread record(reinterpret_cast<uintptr_t>(&vm().otherEnv));
        record.suspendHandle = spinner.handle;

        CHILD_CHECK(table->suspendThread(&record) == 1 && table->resumeThread(&record) == 1);
        CHILD_CHECK(vm().suspendedEnvs == std::vector<JNIEnv*>{&vm().otherEnv} &&
                    vm().resumedEnvs == std::vector<JNIEnv*>{&vm().otherEnv} && "asked by its environment");
        CHILD_CHECK(spinner.progresses() && "no signal reached a thread the VM stopped");

        vm().threadControlResult = JVMPI_FAIL;
        // JVMPI_FAIL means the VM knows the thread and refused. The call then returns 0 and leaves
        // a message, whose first 20 characters, the length of the literal, are compared.
        CHILD_CHECK(table->suspendThread(&record) == 0);
        CHILD_CHECK(std::strncmp(UT_ErrorMessage(), "Suspension of thread", 20) == 0);
        CHILD_CHECK(spinner.progresses() && "a refusal by the VM is not retried by signal");

        vm().threadControlResult = JVMPI_NOT_AVAILABLE;
        CHILD_CHECK(table->suspendThread(&record) == 1);
        // The pause gives the signal time to take effect, so that progresses() does not take its
        // first reading while the worker is still on its way to stopping.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        CHILD_CHECK(!spinner.progresses() && "a thread the VM does not know is stopped by signal");
        // Besides checking the resume, this lets the worker run again, without which the Spinner's
        // destructor would wait forever.
        CHILD_CHECK(table->resumeThread(&record) == 1);
        CHILD_CHECK(spinner.progresses());
        return 0;
    });
    expectClean(r);
}

TEST(JvmpiAdapterServices, CallTracesCarryMethodNumbers) {
    ChildResult r = runInChild([] {
        CHILD_CHECK(vm().load() == 0);
        addMethod(1000, "top");
        addMethod(1001, "caller");
        const int32_t topNumber = agentRecord(clientPart(AG_GetHashedMethod(1000)))->methodNumber;
        ZVAPI_Interface* t = AG_GetZVAPIInterface();
        // The synthetic trace numbers its frames upwards: frame i has method 1000 + i and line i.
        // Methods 1000 and 1001 were added above, 1002 was not, so the third frame is the unknown
        // one.
        vm().callTraceFrames = 3;
        ZVAPI_CallFrame frames[8] = {};
        ZVAPI_CallTrace trace{&vm().env, 0, frames};
        // The 8 is the capacity of frames, the most the call may fill in; the actual depth comes
        // back in frameCount.
        t->callTrace(&trace, 8);
        CHILD_CHECK(trace.frameCount == 3);
        CHILD_CHECK(frames[0].methodNumber == topNumber && frames[0].lineNumber == 0);
        CHILD_CHECK(frames[1].methodNumber == AG_GetHashedMethod(1001)->methodNumber &&
                    frames[1].lineNumber == 1);
        CHILD_CHECK(frames[2].methodNumber == 0 && "a method the tables do not know has number 0");

        vm().callTraceFrames = 2500;  // more than the first 1000 asked for: the depth doubles
        // Depths of 1000 and 2000 cannot hold 2500 frames, while 4000 can. Checking the last frame
        // as well as the first shows that the result is the complete trace and not an earlier,
        // shortened one.
        ZVAPI_CallTrace* all = t->completeCallTrace(&vm().env);
        CHILD_CHECK(all != nullptr && all->frameCount == 2500);
        CHILD_CHECK(all->frames[2499].lineNumber == 2499 && all->frames[0].methodNumber == topNumber);
        // The caller owns the returned trace. It comes from malloc's family and a single free
        // releases it, so frames must not be freed separately.
        free(all);
        return 0;
    });
    expectClean(r);
}

TEST(JvmpiAdapterServices, HeapDumpsAreRequestedAtLevelOneAndDeliveredWithTheirName) {
    ChildResult r = runInChild([] {
        RecordingClient client("heap", {10, 13});
        CHILD_CHECK(vm().load("-zv_function=heapdump") == 0);
        ZVAPI_Interface* t = AG_GetZVAPIInterface();
        CHILD_CHECK(t->heapDump("before") == 1);
        CHILD_CHECK(vm().lastDumpLevel == JVMPI_DUMP_LEVEL_1);
        t->monitorDump();
        CHILD_CHECK(vm().requested.size() == 2 && vm().requested[1] == JVMPI_EVENT_MONITOR_DUMP);
        char bytes[4] = {1, 2, 3, 4};
        JVMPI_Event dump{};
        // JVMPI sets this extra bit on events sent in answer to a request. The adapter has to take
        // it off before matching the type, or the dump would not be recognised.
        dump.event_type = JVMPI_EVENT_HEAP_DUMP | JVMPI_REQUESTED_EVENT;
        dump.env_id = &vm().env;
        dump.u.heap_dump.begin = bytes;
        // end points one past the last byte, so the dump's size is end - begin, 4 here.
        dump.u.heap_dump.end = bytes + 4;
        vm().send(dump);
        auto seen = client.events(10);
        // The JVMPI event has no field for a name: "before" was given to heapDump earlier, and the
        // adapter must keep it until the dump arrives.
        CHILD_CHECK(seen.size() == 1 && seen[0].name == "before" && seen[0].pointer == bytes);
        return 0;
    });
    expectClean(r);
}

}  // namespace
