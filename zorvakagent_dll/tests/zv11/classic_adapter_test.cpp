// The classic-VM adapter against a simulated VM: start-up through AG11_Initialize (once, for the whole
// program, with the options taken from the environment), then each entry's records and events as a
// recording client sees them. VM records are keyed by their addresses, so every record here is
// static: no two share an address.
#include <gtest/gtest.h>
#include <jni.h>
#include <stdlib.h>

#include <mutex>
#include <thread>
#include <vector>

#include "simulated_vm.h"
#include "ut_thread.h"
#include "zvtables.h"

namespace {

// A copy of one delivered event, made inside the callback. Fields meant for other events keep
// their defaults. Class and thread pointers in the event lead to the agent's own records, so tests
// may follow them after delivery; a thread's record is forgotten at its end, and there just the
// pointer is compared.
struct Seen {
    int32_t id = -1;
    ZVAPI_Event event{};             // pointers in it are valid only for what is copied below
    ZVAPI_ObjectAlloc alloc{};       // event 7
    uintptr_t freed = 0;             // event 8
    std::vector<uint8_t> dumpBytes;  // event 13
    bool dumpNull = false;
    int32_t lockDepth = 0;  // named lock 0 as the client saw it
};

// Guards seen, because events are also delivered on threads that tests start, as in
// ThreadEndAnnouncesAndForgetsTheThread.
std::mutex seenLock;
std::vector<Seen> seen;

int32_t record(ZVAPI_Event* event) {
    Seen s;
    s.id = event->id;
    s.event = *event;
    // Read on the delivering thread during the callback, since the depth seen after delivery says
    // nothing about the lock while the client ran.
    s.lockDepth = UT_Locked(UT_LOCK_ZORVAK);
    if (event->id == ZVAPI_EVENT_OBJECT_ALLOC) s.alloc = *event->payload.objectAlloc.alloc;
    if (event->id == ZVAPI_EVENT_OBJECT_FREE) s.freed = *event->payload.objectFree.object;
    if (event->id == ZVAPI_EVENT_MONITOR_DUMP) {
        s.dumpNull = event->payload.monitorDump.begin == nullptr;
        if (!s.dumpNull) s.dumpBytes.assign(event->payload.monitorDump.begin, event->payload.monitorDump.end);
    }
    std::lock_guard<std::mutex> hold(seenLock);
    seen.push_back(s);
    return 0;
}

// The events since the last call.
std::vector<Seen> take() {
    std::lock_guard<std::mutex> hold(seenLock);
    std::vector<Seen> out;
    // The swap leaves seen empty, so a test that begins with take() drops what earlier tests left
    // behind and counts its own events from zero.
    out.swap(seen);
    return out;
}

int32_t recorder = -1;  // the recording client's number (the start-up's own client comes first)

class ClassicStart : public ::testing::Environment {
  public:
    // GoogleTest runs this once before the first test. The variables must be set before
    // AG11_Initialize reads them, and clearing number 1 ends the reading after one word, whatever
    // the environment held. The recorder is registered after start-up, so it misses events
    // delivered during it.
    void SetUp() override {
        setenv("ZORVAK_ARGS_0", "-zv_function=profile", 1);
        unsetenv("ZORVAK_ARGS_1");
        AG11_Initialize(simvm::services());
        int32_t client = AG_RegisterDll("recorder", record);
        ASSERT_GE(client, 0);
        recorder = client;
        // Method entry and exit stay unsubscribed; the one test that needs entries turns them on
        // and off again itself. The pointer 1 is a mere non-null mark and not the address of
        // anything.
        for (int32_t id = 0; id < ZVAPI_EVENT_COUNT; id++) {
            if (id != ZVAPI_EVENT_METHOD_ENTRY && id != ZVAPI_EVENT_METHOD_EXIT) {
                AG_RegisterEvent(client, id, reinterpret_cast<void*>(1));
            }
        }
    }
};
const auto* const kStart = ::testing::AddGlobalTestEnvironment(new ClassicStart);

// Runs the body with the flag word set to flags, then restores it.
template <typename Body>
void withFlags(uint32_t flags, Body body) {
    // The mask ~0u replaces the whole word instead of merging bits, on the way in and on the way
    // back. An ASSERT that fails in the body returns from the body alone, so the old word still
    // comes back.
    uint32_t saved = AG_GetInstrumentation();
    AG_SetInstrumentation(flags, ~0u);
    body();
    AG_SetInstrumentation(saved, ~0u);
}

TEST(ClassicAdapter, StartupInstallsTheClassicClientTable) {
    ZVAPI_Interface* table = AG_GetZVAPIInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(AG_GetVM(), ZVAPI_VM_JDK11);
    EXPECT_EQ(jdk11, 1);
    EXPECT_EQ(AG_GetZorvakFunction(), ZVAPI_FUNCTION_PROFILER) << "options came from ZORVAK_ARGS_0";
    // The default 0x07 with profile's 0x18 gives 0x1f. Tests that do not call withFlags run under
    // this word.
    EXPECT_EQ(AG_GetInstrumentation(), 0x1fu) << "JDK 1.1 defaults plus profile";
    EXPECT_EQ(table->freeMemory, simvm::freeMemory) << "copied from the VM's table";
    EXPECT_EQ(table->totalMemory(), 5678);
    EXPECT_EQ(table->exitVM, nullptr);
    EXPECT_EQ(table->currentThreadCpuTime, nullptr);
    EXPECT_NE(table->suspendThread, nullptr);
    EXPECT_NE(table->monitorDump, nullptr);
    EXPECT_STREQ(table->getKODEXClass(), "java/lang/Object");
    EXPECT_EQ(table->getJNIEnv(), &simvm::execEnv()->jniEnv);
    // Both sides are evaluated on the new thread, so the table entry has to look up the caller's
    // environment and may not cache the first one it saw.
    std::thread([table] { EXPECT_EQ(table->getJNIEnv(), &simvm::execEnv()->jniEnv) << "per thread"; }).join();
}

TEST(ClassicAdapter, MethodIdentityComesFromTheCallersFrame) {
    ClassicExecEnv* ee = simvm::execEnv();
    ClassicFrame frame{0xABC0};
    ee->currentFrame = &frame;
    EXPECT_EQ(GetMethodId(&ee->jniEnv), 0xABC0u);
    // A caller without a frame yields method 0. The reset is needed besides: frame is a local, and
    // the simulated environment would keep pointing at it after the test.
    ee->currentFrame = nullptr;
    EXPECT_EQ(GetMethodId(&ee->jniEnv), 0u);
}

const ClassicLineEntry kWidgetLines[] = {{0, 10}, {4, 12}, {9, 15}, {12, 12}};
const ClassicMethod kWidgetMethods[] = {
    {"run", "()V", 0x0001, kWidgetLines, 4},
    {"size", "()I", 0x0009, nullptr, 0},
};
const ClassicField kWidgetFields[] = {{"count", "I", 0x0008}, {"name", "Ljava/lang/String;", 0x0002}};
const ClassicClass kWidget = {"pkg/Widget", "Widget.java", 0x0021, kWidgetMethods, 2, kWidgetFields, 2, 1};

TEST(ClassicAdapter, ClassLoadBuildsOneRecordAndAReloadOnlyResetsItsState) {
    take();
    // Timing without heap data: class records, but no field lists.
    withFlags(0x0f | ZVAPI_INSTR_LINES, [] { AG11_ClassLoad(&kWidget); });
    std::vector<Seen> events = take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, ZVAPI_EVENT_CLASS_LOAD);
    ZVAPI_Class* c = events[0].event.payload.classLoad.klass;
    ASSERT_EQ(agentRecord(c), AG_GetHashedClass(reinterpret_cast<uintptr_t>(&kWidget)));
    EXPECT_EQ(c->name, AG_ZorvakClassName("pkg/Widget"));
    EXPECT_EQ(c->sourceName, hashString("Widget.java"));
    EXPECT_EQ(c->access, 0x0021);
    EXPECT_EQ(c->interfaceCount, 1);
    ASSERT_EQ(c->methodCount, 2);
    EXPECT_EQ(c->staticCount, 0) << "no field lists unless 0x210 asks";

    ZVAPI_Method* run = c->methods[0];
    EXPECT_EQ(agentRecord(run), AG_GetHashedMethod(reinterpret_cast<uintptr_t>(&kWidgetMethods[0])));
    EXPECT_EQ(run->name, hashString("run"));
    EXPECT_EQ(run->owner, c);
    EXPECT_EQ(run->firstLine, 10);
    ASSERT_EQ(run->lineCount, 6);
    ASSERT_NE(run->lineMap, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(run->lineMap, run->lineMap + 6), (std::vector<uint8_t>{1, 0, 1, 0, 0, 1}));
    EXPECT_EQ(c->methods[1]->lineCount, 0) << "no line table, no line data";
    EXPECT_EQ(c->methods[1]->lineMap, nullptr);
    EXPECT_NE(run->methodNumber, c->methods[1]->methodNumber);

    // A non-zero state makes the reset visible. The reload has to work on the same record, since
    // clients and the methods' owner fields hold pointers to it; building a second one would leave
    // those stale.
    c->state = 5;
    AG11_ClassLoad(&kWidget);
    EXPECT_TRUE(take().empty()) << "a known class is not announced again";
    EXPECT_EQ(c->state, 0);
    EXPECT_EQ(AG_GetHashedClass(reinterpret_cast<uintptr_t>(&kWidget)), agentRecord(c));

    // Another class record with the same name gets a numbered display name.
    static const ClassicClass twin = {"pkg/Widget", "Widget.java", 0x0021, nullptr, 0, nullptr, 0, 0};
    AG11_ClassLoad(&twin);
    events = take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event.payload.classLoad.klass->name, AG_ZorvakClassName("pkg/Widget (2)"));
}

extern "C" JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryNumbered(JNIEnv*, jclass,
                                                                                              jint);

// The classic VM names no loader: numbers reserved for a class name bind to the class of that name.
TEST(ClassicAdapter, NumbersReservedForAClassNameBindWhenItLoads) {
    static const ClassicMethod methods[] = {{"count", "()I", 0x0001, nullptr, 0}};
    static const ClassicClass numbered = {"pkg/Numbered", "Numbered.java", 0x0021, methods, 1, nullptr, 0, 0};
    // The number is handed out before the class is known. It has to be reserved first, because
    // binding happens while the class loads, by class name, method name and descriptor.
    const int32_t count = AG_ReserveMethodNumber("pkg/Numbered", "count", "()I");
    ASSERT_GT(count, 0);
    take();
    withFlags(0x0f, [] { AG11_ClassLoad(&numbered); });
    std::vector<Seen> loaded = take();
    ASSERT_EQ(loaded.size(), 1u);
    ZVAPI_Class* c = loaded[0].event.payload.classLoad.klass;

    AG_RegisterEvent(recorder, ZVAPI_EVENT_METHOD_ENTRY, reinterpret_cast<void*>(1));
    Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryNumbered(nullptr, nullptr, count);
    // Takes the subscription back, so later tests do not count entry events.
    AG_RegisterEvent(recorder, ZVAPI_EVENT_METHOD_ENTRY, nullptr);
    std::vector<Seen> entered = take();
    ASSERT_EQ(entered.size(), 1u);
    EXPECT_EQ(entered[0].event.payload.methodEntry.method, c->methods[0]);
}

TEST(ClassicAdapter, MethodsSpanningMoreThanTenThousandLinesGetNoLineData) {
    // The span counts both ends: 1 to 10000 is 10000 lines and just fits, 1 to 10001 is one too
    // many. It depends on the line numbers, not on how many entries the table has.
    static const ClassicLineEntry fits[] = {{0, 1}, {8, 10000}};
    static const ClassicLineEntry tooLong[] = {{0, 1}, {8, 10001}};
    static const ClassicMethod methods[] = {{"fits", "()V", 0, fits, 2}, {"tooLong", "(I)V", 0, tooLong, 2}};
    static const ClassicClass big = {"pkg/Big", nullptr, 0, methods, 2, nullptr, 0, 0};
    testing::internal::CaptureStderr();
    AG11_ClassLoad(&big);
    std::string err = testing::internal::GetCapturedStderr();
    std::vector<Seen> events = take();
    ASSERT_EQ(events.size(), 1u);
    ZVAPI_Class* c = events[0].event.payload.classLoad.klass;
    EXPECT_EQ(c->methods[0]->lineCount, 10000);
    EXPECT_EQ(c->methods[1]->lineCount, 0);
    EXPECT_EQ(err,
              "Warning: method pkg/Big.tooLong(I)V spans too many lines,  unable to get line information\n");
}

TEST(ClassicAdapter, FieldListsSplitStaticAndInstanceFieldsWhenAskedFor) {
    static const ClassicClass fielded = {"pkg/Fielded", nullptr, 0, nullptr, 0, kWidgetFields, 2, 0};
    withFlags(0x0f | ZVAPI_INSTR_OBJECT_ENTRY, [&] { AG11_ClassLoad(&fielded); });
    std::vector<Seen> events = take();
    ASSERT_EQ(events.size(), 1u);
    ZVAPI_Class* c = events[0].event.payload.classLoad.klass;
    // The split follows Java's static bit, 0x0008: count has it and goes to statics, name lacks it
    // and goes to instances. vmHandle keeps the address of the VM's field record, by which the
    // field can be traced back.
    ASSERT_EQ(c->staticCount, 1);
    ASSERT_EQ(c->instanceCount, 1);
    EXPECT_STREQ(c->statics[0].name, "count");
    EXPECT_EQ(c->statics[0].type, AG_SignatureToType('I'));
    EXPECT_EQ(c->statics[0].vmHandle, reinterpret_cast<uintptr_t>(&kWidgetFields[0]));
    EXPECT_STREQ(c->instances[0].descriptor, "Ljava/lang/String;");
    EXPECT_EQ(c->instances[0].access, 0x0002);
}

TEST(ClassicAdapter, NoClassRecordsWithoutTheFlagsThatUseThem) {
    static const ClassicClass quiet = {"pkg/Quiet", nullptr, 0, nullptr, 0, nullptr, 0, 0};
    // 0x007 has neither 0x008 nor 0x010. The class is not just left unannounced: nothing is
    // entered in the table, so a later look-up yields null.
    withFlags(0x007, [&] { AG11_ClassLoad(&quiet); });
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(AG_GetHashedClass(reinterpret_cast<uintptr_t>(&quiet)), nullptr);
}

TEST(ClassicAdapter, ThreadStartNamesTheThreadAndAnnouncesItOnce) {
    // Names are narrowed to the low byte of a UTF-16 unit: 0x0141 becomes 0x41, so the record
    // reads Worker-A.
    simvm::Chars worker(u"Worker-\u0141");  // the low byte of U+0141 is 'A'
    simvm::Chars group(u"workers"), parent(u"system"), longName(std::u16string(100, u'x'));
    const ClassicThreadGroup parentGroup = {&parent.array, nullptr};
    const ClassicThreadGroup workerGroup = {&group.array, &parentGroup};
    const ClassicThreadObject namedObject = {&worker.array, &workerGroup};
    const ClassicThreadObject longObject = {&longName.array, nullptr};
    struct Case {
        ClassicThread thread;
        int32_t isMain;
        const char* name;
        const char* group;
        const char* parent;
    };
    // The order of the rows matters. The main flag gives fixed texts and does not use up the name
    // main, which goes to the next unnamed thread; the one after it becomes Unknown Thread. The
    // system thread numbers differ, because a repeated number would count as a known thread.
    const Case cases[] = {
        {{nullptr, 1001}, 1, "Main", "Whatever", "Nada"},
        {{nullptr, 1002}, 0, "main", "No group name", "No parent name"},  // the first unnamed thread
        {{nullptr, 1003}, 0, "Unknown Thread", "No group name", "No parent name"},
        {{&namedObject, 1004}, 0, "Worker-A", "workers", "system"},
        {{&longObject, 1005}, 0, nullptr, "No group name", "No parent name"},
    };
    simvm::execEnv()->threadObject = 0x7EAD;
    take();
    for (const Case& c : cases) {
        AG11_ThreadStart(&c.thread, c.isMain);
        std::vector<Seen> events = take();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].id, ZVAPI_EVENT_THREAD_START);
        ZVAPI_Thread* t = events[0].event.payload.threadStart.thread;
        // A null name in the row stands for the long one: its 100 characters are cut to 79.
        EXPECT_STREQ(t->name, c.name != nullptr ? c.name : std::string(79, 'x').c_str());
        EXPECT_STREQ(t->groupName, c.group);
        EXPECT_STREQ(t->parentName, c.parent);
        EXPECT_EQ(t->nativeThread, c.thread.systemThread);
        EXPECT_EQ(t->suspendHandle, c.thread.systemThread);
        EXPECT_EQ(t->known, 1);
        EXPECT_EQ(t->threadObject, 0x7EADu);
        EXPECT_EQ(AG_GetHashedThreadByID(c.thread.systemThread), agentRecord(t));
    }
    EXPECT_EQ(AG_GetThreadLocalStorage()->announced, 1);
    AG11_ThreadStart(&cases[3].thread, 0);
    EXPECT_TRUE(take().empty()) << "a known native thread is not announced again";
}

TEST(ClassicAdapter, ThreadEndAnnouncesAndForgetsTheThread) {
    take();
    // A fresh native thread is used because a start without a VM record takes the identity of the
    // caller, and the thread that runs the tests may be known already.
    std::thread([] {
        AG11_ThreadStart(nullptr, 0);  // no VM record: the current native thread
        uintptr_t key = reinterpret_cast<uintptr_t>(&simvm::execEnv()->jniEnv);
        AG_HashedThread* record = AG_GetHashedThread(key);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->nativeThread, UT_CurrentThread());
        AG11_ThreadEnd(key);
        EXPECT_EQ(AG_GetHashedThread(key), nullptr);
        // The record is gone by now, so no event may follow; the two events counted below are one
        // start and one end.
        AG11_ThreadEnd(key);  // unknown now: nothing
    }).join();
    std::vector<Seen> events = take();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].id, ZVAPI_EVENT_THREAD_START);
    EXPECT_EQ(events[1].id, ZVAPI_EVENT_THREAD_END);
    EXPECT_EQ(events[1].event.payload.threadEnd.thread, events[0].event.payload.threadStart.thread);
}

TEST(ClassicAdapter, MonitorEventsUpdateTheTableAndReachTheClients) {
    take();
    const ClassicMonitorInfo contender = {0x70, 0x11, 0x22, 1};
    AG11_MonitorEnter(0x700, &contender);
    AG11_MonitorEntered(0x700, &contender, 0);  // not contended: no event, still on the list
    // The time-out arrives as a signed high and an unsigned low half. -1 with 0xFFFFFFFF is -1 and
    // becomes 0; 1 with 2 is 4294967298; 0 with 5 is 5. Treating the low half as signed would
    // spoil values whose low half has its top bit set.
    AG11_MonitorWait(0x800, -1, 0xFFFFFFFFu, &contender);
    AG11_MonitorWait(0x800, 1, 2, &contender);
    AG11_MonitorWaited(0x800, 0, 5, &contender);
    std::vector<Seen> events = take();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].id, ZVAPI_EVENT_MONITOR_CONTENDED_ENTER);
    EXPECT_EQ(events[0].event.payload.monitorContendedEnter.monitor, 0x700u);
    EXPECT_EQ(events[1].id, ZVAPI_EVENT_MONITOR_WAIT);
    EXPECT_EQ(events[1].event.payload.monitorWait.timeout, 0) << "a negative time-out is delivered as 0";
    EXPECT_EQ(events[2].event.payload.monitorWait.timeout, (int64_t{1} << 32) + 2) << "high half first";
    EXPECT_EQ(events[3].id, ZVAPI_EVENT_MONITOR_WAITED);
    EXPECT_EQ(events[3].event.payload.monitorWaited.timeout, 5);
    EXPECT_EQ(events[0].lockDepth, 0) << "named lock 0 is released before delivery";

    AG_GetZVAPIInterface()->monitorDump();
    events = take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, ZVAPI_EVENT_MONITOR_DUMP);
    ASSERT_FALSE(events[0].dumpNull);
    // Monitor 0x70: the owner as the last event reported it, 0x11 still contending, and waiting once
    // (two waits, one waited).
    const std::vector<uint8_t> expected = {1, 0, 0, 0, 0x70, 0,    0, 0, 0x22, 0, 0, 0, 1, 0,   0,
                                           0, 1, 0, 0, 0,    0x11, 0, 0, 0,    1, 0, 0, 0, 0x11};
    EXPECT_EQ(events[0].dumpBytes, expected);

    AG11_MonitorEntered(0x700, &contender, 1);
    events = take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, ZVAPI_EVENT_MONITOR_CONTENDED_ENTERED);
    // Clearing the owner delivers no event, so the next take() holds the dump alone.
    AG11_MonitorUnowned(0x70);
    AG11_MonitorDump(nullptr, nullptr);
    events = take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].dumpNull) << "the VM's own dump entry passes its values on";
}

TEST(ClassicAdapter, ObjectEventsFollowTheFlagWord) {
    static const ClassicClass known = {"pkg/Known", nullptr, 0, nullptr, 0, nullptr, 0, 0};
    // Loaded under the start-up word, which enables class records. The look-up would find nothing
    // if the class first came in under 0x007.
    AG11_ClassLoad(&known);
    ZVAPI_Class* knownRecord = clientPart(AG_GetHashedClass(reinterpret_cast<uintptr_t>(&known)));
    ASSERT_NE(knownRecord, nullptr);
    struct Case {
        uint32_t flags;
        bool alloc;
        bool withClass;
        bool freeAndDump;
    };
    // The expected counts are 0, 1, 3 and 3. Added to 0x007, bit 0x008 brings allocations with a
    // null class, while 0x010 or 0x100 brings allocations with their class and also the free and
    // dump events.
    const Case cases[] = {
        {0x007, false, false, false},
        {0x00f, true, false, false},  // timing only: allocations without class look-up
        {0x017, true, true, true},    // heap data
        {0x107, true, true, true},    // thread analysis
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        take();
        withFlags(c.flags, [&] {
            AG11_objAlloc(&simvm::execEnv()->jniEnv, 0xB0B, 1, 24, &known);
            AG11_objFree(0xF4EE);
            AG11_heapDump(reinterpret_cast<void*>(0xD0), "heap");
        });
        std::vector<Seen> events = take();
        ASSERT_EQ(events.size(), (c.alloc ? 1u : 0u) + (c.freeAndDump ? 2u : 0u));
        if (c.alloc) {
            EXPECT_EQ(events[0].id, ZVAPI_EVENT_OBJECT_ALLOC);
            EXPECT_EQ(events[0].alloc.klass, c.withClass ? knownRecord : nullptr);
            EXPECT_EQ(events[0].alloc.environment, &simvm::execEnv()->jniEnv);
            EXPECT_EQ(events[0].alloc.object, 0xB0Bu);
            EXPECT_EQ(events[0].alloc.arrayKind, 1);
            EXPECT_EQ(events[0].alloc.size, 24);
        }
        if (c.freeAndDump) {
            EXPECT_EQ(events[1].id, ZVAPI_EVENT_OBJECT_FREE);
            EXPECT_EQ(events[1].freed, 0xF4EEu);
            EXPECT_EQ(events[2].id, ZVAPI_EVENT_HEAP_DUMP);
            EXPECT_EQ(events[2].event.payload.heapDump.dump, reinterpret_cast<ZVAPI_HeapDump*>(0xD0));
            EXPECT_STREQ(events[2].event.payload.heapDump.heapName, "heap");
        }
    }
}

TEST(ClassicAdapter, GarbageCollectionHoldsNamedLockZeroFromStartToFinish) {
    take();
    ASSERT_EQ(UT_Locked(UT_LOCK_ZORVAK), 0);
    // The two calls must be paired, as the first takes the lock and the second gives it up. A
    // start without a finish would leave it held for everything that follows. Both events are
    // delivered under the lock, unlike the monitor events.
    AG11_GCStart();
    EXPECT_GT(UT_Locked(UT_LOCK_ZORVAK), 0) << "still held after the start event";
    AG11_GCFinish();
    EXPECT_EQ(UT_Locked(UT_LOCK_ZORVAK), 0);
    std::vector<Seen> events = take();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].id, ZVAPI_EVENT_GC_START);
    EXPECT_GT(events[0].lockDepth, 0);
    EXPECT_EQ(events[0].event.threadLocal, AG_GetThreadLocalStorage());
    EXPECT_EQ(events[1].id, ZVAPI_EVENT_GC_FINISH);
    EXPECT_GT(events[1].lockDepth, 0);
}

TEST(ClassicAdapter, ProgramExitIsAnnouncedWhenAFunctionRuns) {
    take();
    AG11_ProgramExited();
    std::vector<Seen> events = take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, ZVAPI_EVENT_PROGRAM_EXIT);
    AG11_FieldAccess();
    AG11_FieldModification();
    EXPECT_TRUE(take().empty());
}

TEST(ClassicAdapter, NativesAreWrappedOnlyForTimingWithWrappingOn) {
    struct Case {
        uint32_t flags;
        int32_t wrap;
    };
    // Two bits are needed together: 0x008 for timing and 0x004 for wrapping. 0x00c has both, 0x004
    // and 0x008 have one, and 0x1ff has both among others.
    for (const Case& c : {Case{0x00c, 1}, Case{0x004, 0}, Case{0x008, 0}, Case{0x1ff, 1}}) {
        withFlags(c.flags, [&] { EXPECT_EQ(AG11_wrapNative(), c.wrap) << std::hex << c.flags; });
    }
}

TEST(ClassicAdapter, VMInitialisedAnnouncesTheVMAndSetsUpTheHolder) {
    take();
    // The VM is announced before the holder. The holder is the class the table names through
    // getKODEXClass, java/lang/Object; the simulated VM stands 0x5150 in for it and logs the
    // look-up, the registration of natives and the setting of the boolean field profile to 1.
    AG11_VM_Initialized(&simvm::execEnv()->jniEnv);
    std::vector<Seen> events = take();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].id, ZVAPI_EVENT_VM_INIT);
    EXPECT_EQ(events[0].event.payload.vmInit.environment, &simvm::execEnv()->jniEnv);
    EXPECT_EQ(events[1].id, ZVAPI_EVENT_INSTRUMENTATION_READY);
    EXPECT_EQ(events[1].event.payload.instrumentationReady.holderClass, reinterpret_cast<void*>(0x5150));
    EXPECT_EQ(simvm::jniLog.foundClass, "java/lang/Object");
    EXPECT_GT(simvm::jniLog.registeredNatives, 0) << "timing is on, so the natives are registered";
    EXPECT_EQ(simvm::jniLog.staticField, "profile:Z");
    EXPECT_EQ(simvm::jniLog.flagSet, 1);
}

TEST(ClassicAdapter, CallTracesNameTheAgentsMethodNumbers) {
    AG11_ClassLoad(&kWidget);  // known already, or loaded now
    AG_HashedMethod* run = AG_GetHashedMethod(reinterpret_cast<uintptr_t>(&kWidgetMethods[0]));
    ASSERT_NE(run, nullptr);
    // A frame gives a line and the address of a VM method. 0xDEAD and 0xBEEF belong to no loaded
    // method, so their lines survive but their method number is 0.
    simvm::traceFrames = {{12, reinterpret_cast<uintptr_t>(&kWidgetMethods[0])}, {40, 0xDEAD}, {50, 0xBEEF}};
    ZVAPI_CallFrame frames[2] = {};
    // The caller supplies the frames here, with room for two, and must ask for no more than that:
    // the structure carries no capacity, so the depth passed below is what limits the writing.
    ZVAPI_CallTrace trace = {nullptr, 0, frames};
    AG_GetZVAPIInterface()->callTrace(&trace, 2);
    ASSERT_EQ(trace.frameCount, 2) << "at most the depth asked for";
    EXPECT_EQ(frames[0].lineNumber, 12);
    EXPECT_EQ(frames[0].methodNumber, run->methodNumber);
    EXPECT_EQ(frames[1].lineNumber, 40);
    EXPECT_EQ(frames[1].methodNumber, 0) << "an unknown method has no number";

    void* env = &simvm::execEnv()->jniEnv;
    ZVAPI_CallTrace* complete = AG_GetZVAPIInterface()->completeCallTrace(env);
    ASSERT_NE(complete, nullptr);
    EXPECT_EQ(complete->environment, env);
    ASSERT_EQ(complete->frameCount, 3) << "the complete trace has every frame";
    EXPECT_EQ(complete->frames[0].methodNumber, run->methodNumber);
    EXPECT_EQ(complete->frames[2].lineNumber, 50);
    EXPECT_EQ(complete->frames[2].methodNumber, 0);
    free(complete);  // one block: the caller's single free releases the frames too
    // If the class was first loaded by this test, its load event is dropped here.
    take();
}

}  // namespace
