// JVM_OnLoad and the event entry of the profiler-interface adapter: obtains JVMPI, applies the HotSpot
// heuristics, starts the agent, enables the events the flag word and the clients need, and turns each
// JVMPI event into agent events.
#include "jvmpi_adapter.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "agent_config.h"
#include "class_load_hook.h"
#include "holder_setup.h"
#include "suspension.h"
#include "thread_local_record.h"
#include "vm_heuristics.h"
#include "zorvak_lock.h"
#include "zvtables.h"

// Connects the VM's profiler interface to the agent. JVM_OnLoad fetches the interface table,
// settles the VM-specific switches, starts the agent and only then enables events; from there
// control enters through notifyJVMPIEvent, which finds the calling thread's record and hands the
// event to a handler. The handlers copy what clients need into stack records, do table work under
// named lock 0 and pass the result to dispatchEvent. One table of rows decides which events are
// on, both at load and again whenever the flag word changes, and eventOn remembers the outcome
// under eventsLock.
JavaVM* loadedvm = nullptr;
JVMPI_Interface* jvmpi_interface = nullptr;
int32_t jvmpi_version_1_1 = 0;
JNIEnv* stashed_env = nullptr;
std::atomic<int32_t> thread_defer_count{0};
std::atomic<int32_t> recordingCCTInfo{0};
// Stays 0 until buildClass meets the holder class and stores the identifier of its lineExecute
// method. While it is 0, each loaded class has its name compared with the holder's; afterwards the
// comparison is skipped.
std::atomic<uintptr_t> lineExecuteId{0};
// Handed to clients with each heap dump as it stands, so it is null until something sets it.
const char* last_heap_name = nullptr;

namespace {

constexpr int32_t kAlways = ZVAPI_JVMPI_MODE_ALWAYS;
constexpr int32_t kListened = ZVAPI_JVMPI_MODE_LISTENED;
constexpr int32_t kAnyBit = ZVAPI_JVMPI_MODE_ANY_BIT;
constexpr int32_t kNoBit = ZVAPI_JVMPI_MODE_NO_BIT;
// Marks a row that depends on the flag word alone: rowEnabled then skips the listener test.
constexpr int32_t kNoAgentEvent = ZVAPI_JVMPI_NO_AGENT_EVENT;
// The class bytes are wanted when methods come from rewritten code, classes are offered, or coverage
// or lines are recorded.
constexpr int32_t kClassBytesWanted =
    ZVAPI_INSTR_KODEX_METHODS | ZVAPI_INSTR_OFFER_CLASSES | ZVAPI_INSTR_COVERAGE | ZVAPI_INSTR_LINES;
// The VM's plain entries are not wanted when rewritten code reports them or threads are analysed.
constexpr int32_t kVmEntriesUnwanted = ZVAPI_INSTR_KODEX_METHODS | ZVAPI_INSTR_THREADS;
constexpr int32_t kVmExitsUnwanted = ZVAPI_INSTR_KODEX_METHODS;
constexpr int32_t kReceiverWanted = ZVAPI_INSTR_OBJECT_ENTRY;

}  // namespace

// Each row holds an event number, a mode, an agent event and a flag mask. An event may have
// several rows, and one that allows it is enough: the class-load hook is on either for its flag
// bits or for a listener. The agent event and mask of an always-on row are not looked at.
int32_t jvmpi_events[ZVAPI_JVMPI_EVENT_ROWS][4] = {
    {JVMPI_EVENT_ARENA_DELETE, kAlways, 0, 0},
    {JVMPI_EVENT_CLASS_LOAD, kListened, ZVAPI_EVENT_CLASS_LOAD, 0},
    {JVMPI_EVENT_CLASS_LOAD_HOOK, kAnyBit, kNoAgentEvent, kClassBytesWanted},
    {JVMPI_EVENT_CLASS_LOAD_HOOK, kListened, ZVAPI_EVENT_CLASS_LOAD_HOOK, 0},
    {JVMPI_EVENT_GC_START, kAlways, 0, 0},
    {JVMPI_EVENT_GC_FINISH, kAlways, 0, 0},
    {JVMPI_EVENT_JVM_SHUT_DOWN, kAlways, 0, 0},
    {JVMPI_EVENT_JVM_INIT_DONE, kAlways, 0, 0},
    {JVMPI_EVENT_METHOD_ENTRY, kNoBit, ZVAPI_EVENT_METHOD_ENTRY, kVmEntriesUnwanted},
    {JVMPI_EVENT_METHOD_ENTRY2, kAnyBit, ZVAPI_EVENT_METHOD_ENTRY, kReceiverWanted},
    {JVMPI_EVENT_METHOD_EXIT, kNoBit, ZVAPI_EVENT_METHOD_EXIT, kVmExitsUnwanted},
    {JVMPI_EVENT_MONITOR_CONTENDED_ENTER, kListened, ZVAPI_EVENT_MONITOR_CONTENDED_ENTER, 0},
    {JVMPI_EVENT_MONITOR_CONTENDED_ENTERED, kListened, ZVAPI_EVENT_MONITOR_CONTENDED_ENTERED, 0},
    {JVMPI_EVENT_MONITOR_WAIT, kListened, ZVAPI_EVENT_MONITOR_WAIT, 0},
    {JVMPI_EVENT_MONITOR_WAITED, kListened, ZVAPI_EVENT_MONITOR_WAITED, 0},
    {JVMPI_EVENT_OBJECT_ALLOC, kListened, ZVAPI_EVENT_OBJECT_ALLOC, 0},
    {JVMPI_EVENT_OBJECT_FREE, kListened, ZVAPI_EVENT_OBJECT_FREE, 0},
    // Class identifiers are object identifiers: class loads need the moves too.
    {JVMPI_EVENT_OBJECT_MOVE, kListened, ZVAPI_EVENT_CLASS_LOAD, 0},
    {JVMPI_EVENT_OBJECT_MOVE, kListened, ZVAPI_EVENT_OBJECT_MOVE, 0},
    {JVMPI_EVENT_THREAD_START, kAlways, 0, 0},
    {JVMPI_EVENT_THREAD_END, kAlways, 0, 0},
};

namespace {

constexpr uintptr_t kPreReleaseSpread = 127;
constexpr uint32_t kClassLookupMask = 0x110u;

ZVAPI_Interface zvapiTable;
std::atomic<int32_t> arenaDeletes{0};

// Subtracts the smaller from the larger, because a negative difference of unsigned words would
// wrap to a huge value.
uintptr_t spread(uintptr_t a, uintptr_t b) {
    return a > b ? a - b : b - a;
}

// A JVMPI 1.0 table whose three object-identity services sit side by side is an early HotSpot.
bool looksLikePreReleaseHotSpot(const JVMPI_Interface* table) {
    uintptr_t w25 = JVMPI_InterfaceWord(table, 25);
    uintptr_t w26 = JVMPI_InterfaceWord(table, 26);
    uintptr_t w27 = JVMPI_InterfaceWord(table, 27);
    // Both neighbouring gaps must be at most 127 bytes. Words 0x1000, 0x1040 and 0x1080 have gaps
    // of 64 and pass; moving the last to 0x10C0 makes its gap 128 and fails. The zero tests keep
    // empty slots from counting as neighbours.
    return w26 != 0 && w27 != 0 && spread(w26, w27) <= kPreReleaseSpread &&
           spread(w25, w26) <= kPreReleaseSpread;
}

void applyHotSpotHeuristics() {
    // For other vendors the four switches below keep the values they already have, even when the
    // table is version 1.1.
    if (vm_vendor != 1) return;
    bool hotSpot = jvmpi_version_1_1 != 0;
    // The address test is needed only for a 1.0 table; version 1.1 is accepted as HotSpot without
    // it and without the warning.
    if (!hotSpot && looksLikePreReleaseHotSpot(jvmpi_interface)) {
        std::fputs("Warning: VM not fully supported: appears to be pre-release HotSpot\n", stderr);
        hotSpot = true;
    }
    if (!hotSpot) return;
    isHotSpot = 1;
    force_jvmpi = 1;
    kodex_safe.store(0, std::memory_order_release);
    defer_instrumentation = 1;
}

// The order of tests matters: an always-on row is accepted before its agent event is looked at,
// and a missing listener rejects a row before its flag bits count. So the row for entries with a
// receiver stays off without a method-entry listener, even when its flag bit is set.
bool rowEnabled(const int32_t row[4], uint32_t flags) {
    const int32_t mode = row[ZVAPI_JVMPI_ROW_MODE], agentEvent = row[ZVAPI_JVMPI_ROW_AGENT_EVENT];
    const uint32_t mask = static_cast<uint32_t>(row[ZVAPI_JVMPI_ROW_MASK]);
    if (mode == ZVAPI_JVMPI_MODE_ALWAYS) return true;
    if (agentEvent != kNoAgentEvent && !AG_HasListener(agentEvent)) return false;
    switch (mode) {
        case ZVAPI_JVMPI_MODE_LISTENED:
            return true;
        case ZVAPI_JVMPI_MODE_ALL_BITS:
            return (flags & mask) == mask;
        case ZVAPI_JVMPI_MODE_ANY_BIT:
            return (flags & mask) != 0;
        case ZVAPI_JVMPI_MODE_NO_BIT:
            return (flags & mask) == 0;
        default:
            return false;
    }
}

// Which JVMPI events are on, by event number (the table's events are all below kEventSlots).
constexpr int kEventSlots = 64;
std::mutex eventsLock;  // guards eventOn and every enabling after start-up
// Indexed directly by event number, so a new row with an event of 64 or above needs a larger
// kEventSlots. The highest number in the rows today is 61.
bool eventOn[kEventSlots];

// After start-up a change of the flag word switches the events whose rows now say otherwise: an event
// is on while any of its rows allows it. An event the VM will not switch keeps its state.
void followInstrumentation() {
    std::lock_guard<std::mutex> hold(eventsLock);
    const uint32_t flags = AG_GetInstrumentation();
    bool wanted[kEventSlots] = {};
    // All rows are combined before anything is switched. Deciding row by row would let a row that
    // says no turn off an event that another row of the same event still wants.
    for (const auto& row : jvmpi_events) wanted[row[ZVAPI_JVMPI_ROW_EVENT]] |= rowEnabled(row, flags);
    for (const auto& row : jvmpi_events) {
        const int32_t event = row[ZVAPI_JVMPI_ROW_EVENT];
        // An event with two rows comes by twice. Once the first switch has succeeded the states
        // agree and the second visit does nothing; if it was refused, the second visit tries
        // again.
        if (wanted[event] == eventOn[event]) continue;
        auto change = wanted[event] ? jvmpi_interface->EnableEvent : jvmpi_interface->DisableEvent;
        if (change(event, nullptr) == JVMPI_SUCCESS) eventOn[event] = wanted[event];
    }
}

// Method events may be switched on later by a change of the flag word when a client listens for them;
// what the VM grants only while it loads is taken now for them.
void reserveMethodEvents() {
    if (jvmpi_interface->ReserveEvent == nullptr) return;
    // Without a listener for entries or exits no method row can be enabled whatever the flag word
    // says, so there is nothing to reserve.
    if (!AG_HasListener(ZVAPI_EVENT_METHOD_ENTRY) && !AG_HasListener(ZVAPI_EVENT_METHOD_EXIT)) return;
    for (jint event : {JVMPI_EVENT_METHOD_ENTRY, JVMPI_EVENT_METHOD_ENTRY2, JVMPI_EVENT_METHOD_EXIT})
        jvmpi_interface->ReserveEvent(event);
}

// The VM names the natives' caller through its table; a table that cannot leaves every entry of the
// natives with a null method rather than a guess at a frame layout.
uintptr_t callerMethodId(void* environment) {
    return reinterpret_cast<uintptr_t>(jvmpi_interface->GetCallerMethod(static_cast<JNIEnv*>(environment)));
}
uintptr_t noCallerMethod(void*) {
    return 0;
}

// The caller fills the payload and this adds the common fields. The event and the records it
// points to live on the caller's stack, so they last only until the dispatch returns. Among the
// callers here, object frees, object moves and the two collection events pass false for the
// bracket.
void deliver(int32_t id, ZVAPI_Thread_Local* self, ZVAPI_Event* event, bool bracket) {
    event->id = id;
    event->threadLocal = self;
    dispatchEvent(event, bracket);
}

void objectAllocEvent(JVMPI_Event* event, ZVAPI_Thread_Local* self) {
    const auto& alloc = event->u.obj_alloc;
    ZVAPI_ObjectAlloc record{};
    // Primitive arrays carry no class, and the lookup takes named lock 0 on a path run for each
    // allocation, so it is done only for objects and reference arrays and when a bit of
    // kClassLookupMask is set. For a reference array the class found is that of its elements. In
    // other cases klass stays null.
    bool lookUp = alloc.class_id != nullptr &&
                  (alloc.is_array == JVMPI_NORMAL_OBJECT || alloc.is_array == JVMPI_CLASS) &&
                  (AG_GetInstrumentation() & kClassLookupMask) != 0;
    if (lookUp) {
        ZorvakLock hold;
        record.klass = clientPart(AG_GetHashedClass(reinterpret_cast<uintptr_t>(alloc.class_id)));
    }
    record.environment = event->env_id;
    record.object = reinterpret_cast<uintptr_t>(alloc.obj_id);
    record.arrayKind = alloc.is_array;
    record.size = alloc.size;
    ZVAPI_Event out{};
    out.payload.objectAlloc.alloc = &record;
    deliver(ZVAPI_EVENT_OBJECT_ALLOC, self, &out, true);
}

void objectMoveEvent(JVMPI_Event* event, ZVAPI_Thread_Local* self) {
    const auto& move = event->u.obj_move;
    // An object that keeps its identifier is not reported, even if its arena changed.
    if (move.obj_id == move.new_obj_id) return;
    // The agent's own record is moved before clients are told, so a client that asks about the new
    // identifier during the event does not run ahead of the agent.
    AG_MoveObject(reinterpret_cast<uintptr_t>(move.obj_id), move.arena_id,
                  reinterpret_cast<uintptr_t>(move.new_obj_id), move.new_arena_id);
    ZVAPI_ObjectMove record{move.arena_id, reinterpret_cast<uintptr_t>(move.obj_id), move.new_arena_id,
                            reinterpret_cast<uintptr_t>(move.new_obj_id)};
    ZVAPI_Event out{};
    out.payload.objectMove.move = &record;
    deliver(ZVAPI_EVENT_OBJECT_MOVE, self, &out, false);
}

void classLoadHookEvent(JVMPI_Event* event, ZVAPI_Thread_Local* self) {
    // A reference to the event itself, not a copy: the VM reads the replacement bytes back from
    // these fields after the call.
    auto& hook = event->u.class_load_hook;
    LoadingClass loading{hook.class_data,
                         hook.class_data_len,
                         reinterpret_cast<void* (*)(uint32_t)>(hook.malloc_f),
                         nullptr,
                         0,
                         reinterpret_cast<uintptr_t>(hook.loader_id)};
    classLoadHook(&loading, self);
    // newBytes starts as null, so a class that nobody rewrites returns null here, which the VM
    // takes as no change.
    hook.new_class_data = loading.newBytes;
    hook.new_class_data_len = loading.newLength;
}

// The order is deliberate: the VM is marked initialised and the holder class set up before clients
// hear of it, and recordingCCTInfo goes on only after their handlers have returned. stashed_env is
// set just for the length of the delivery. Named lock 0 is taken separately for setting and
// clearing it, so it is not held while client code runs.
void initDoneEvent(JVMPI_Event* event, ZVAPI_Thread_Local* self) {
    vmInitialized.store(1, std::memory_order_release);
    setupKODEXClass(event->env_id);
    {
        ZorvakLock hold;
        stashed_env = event->env_id;
    }
    ZVAPI_Event out{};
    out.payload.vmInit.environment = event->env_id;
    deliver(ZVAPI_EVENT_VM_INIT, self, &out, true);
    {
        ZorvakLock hold;
        stashed_env = nullptr;
    }
    recordingCCTInfo.store(1, std::memory_order_release);
}

void shutDownEvent(ZVAPI_Thread_Local* self) {
    ZVAPI_Event out{};
    // Clients get the exit event while loadedvm is still set; it is cleared only afterwards, and
    // the lock is not held during the delivery.
    deliver(ZVAPI_EVENT_PROGRAM_EXIT, self, &out, true);
    ZorvakLock hold;
    loadedvm = nullptr;
}

void monitorEvent(int32_t id, jobjectID object, ZVAPI_Thread_Local* self) {
    ZVAPI_Event out{};
    // The same payload member serves both the contended-enter and the contended-entered event; the
    // id tells them apart.
    out.payload.monitorContendedEnter.monitor = reinterpret_cast<uintptr_t>(object);
    deliver(id, self, &out, true);
}

void waitEvent(int32_t id, jobjectID object, jlong timeout, ZVAPI_Thread_Local* self) {
    ZVAPI_Event out{};
    out.payload.monitorWait.monitor = reinterpret_cast<uintptr_t>(object);
    out.payload.monitorWait.timeout = timeout;
    deliver(id, self, &out, true);
}

// Whether this thread holds the bracket and named lock 0 for a collection it reported the start of.
thread_local bool collectionOpen = false;

// The whole collection counts as one delivery and holds named lock 0, so no table changes while
// objects move; the GC events themselves go out without the bracket. A start or finish that comes
// without its partner neither takes the pair's hold twice nor gives up one it does not have.
void gcStartEvent(ZVAPI_Thread_Local* self) {
    // The bracket is entered before the lock is taken, and gcFinishEvent gives them up in the
    // reverse order.
    if (!collectionOpen) {
        enterDeliveryBracket(self);
        UT_Lock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
        collectionOpen = true;
    }
    ZVAPI_Event out{};
    deliver(ZVAPI_EVENT_GC_START, self, &out, false);
}

void gcFinishEvent(ZVAPI_Thread_Local* self) {
    ZVAPI_Event out{};
    // The finish event goes out while the bracket and the lock are still held, so clients see it
    // as part of the collection.
    deliver(ZVAPI_EVENT_GC_FINISH, self, &out, false);
    if (!collectionOpen) return;
    collectionOpen = false;
    UT_UnLock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
    leaveDeliveryBracket(self);
}

void heapDumpEvent(JVMPI_Event* event, ZVAPI_Thread_Local* self) {
    // Requested dumps are dropped while AG_GetZorvakFunction returns 0.
    if (AG_GetZorvakFunction() == 0) return;
    const auto& dump = event->u.heap_dump;
    // Only pointers are copied; the dump bytes and traces belong to the provider and end with this
    // call, so a client must copy what it wants to keep.
    ZVAPI_HeapDump record{reinterpret_cast<const uint8_t*>(dump.begin),
                          reinterpret_cast<const uint8_t*>(dump.end), dump.num_traces, dump.traces};
    ZVAPI_Event out{};
    out.payload.heapDump.dump = &record;
    out.payload.heapDump.heapName = last_heap_name;
    deliver(ZVAPI_EVENT_HEAP_DUMP, self, &out, true);
}

void monitorDumpEvent(JVMPI_Event* event, ZVAPI_Thread_Local* self) {
    if (AG_GetZorvakFunction() == 0) return;
    ZVAPI_Event out{};
    out.payload.monitorDump.begin = reinterpret_cast<const uint8_t*>(event->u.monitor_dump.begin);
    out.payload.monitorDump.end = reinterpret_cast<const uint8_t*>(event->u.monitor_dump.end);
    deliver(ZVAPI_EVENT_MONITOR_DUMP, self, &out, true);
}

}  // namespace

// Reverses three of the four settings of applyHotSpotHeuristics; force_jvmpi keeps its value.
void setupIBM(void) {
    kodex_safe.store(1, std::memory_order_release);
    isHotSpot = 0;
    defer_instrumentation = 0;
}

void notifyJVMPIEvent(JVMPI_Event* event) {
    if (event == nullptr) return;
    ZVAPI_Thread_Local* self = currentThreadLocal();
    // Done before the switch, so that a thread not yet announced is dealt with before its event
    // reaches a handler.
    if (!self->announced) completeDeferredThread(event, self);
    switch (event->event_type) {
        case JVMPI_EVENT_METHOD_ENTRY:
            methodEntryEvent(event, self);
            break;
        case JVMPI_EVENT_METHOD_ENTRY2:
            methodEntryWithObjectEvent(event, self);
            break;
        case JVMPI_EVENT_METHOD_EXIT:
            methodExitEvent(event, self);
            break;
        case JVMPI_EVENT_OBJECT_ALLOC:
            objectAllocEvent(event, self);
            break;
        case JVMPI_EVENT_OBJECT_FREE: {
            // Clients receive the address of this local, which is good only during the dispatch.
            uintptr_t object = reinterpret_cast<uintptr_t>(event->u.obj_free.obj_id);
            ZVAPI_Event out{};
            out.payload.objectFree.object = &object;
            deliver(ZVAPI_EVENT_OBJECT_FREE, self, &out, false);
            break;
        }
        case JVMPI_EVENT_OBJECT_MOVE:
            objectMoveEvent(event, self);
            break;
        case JVMPI_EVENT_THREAD_START:
            threadStartEvent(event, self);
            break;
        case JVMPI_EVENT_THREAD_END:
            threadEndEvent(event, self);
            break;
        case JVMPI_EVENT_CLASS_LOAD_HOOK:
            classLoadHookEvent(event, self);
            break;
        case JVMPI_EVENT_CLASS_LOAD:
            classLoadEvent(event, self);
            break;
        case JVMPI_EVENT_JVM_INIT_DONE:
            initDoneEvent(event, self);
            break;
        case JVMPI_EVENT_JVM_SHUT_DOWN:
            shutDownEvent(self);
            break;
        case JVMPI_EVENT_ARENA_DELETE:
            // fetch_add returns the count before this event: the first arena deletion gives 0 and
            // is silent, the second gives 1 and warns, as do later ones.
            if (arenaDeletes.fetch_add(1) >= 1)
                std::fputs("** WARNING ** Zorvak object tracking problem\n", stderr);
            break;
        case JVMPI_EVENT_MONITOR_CONTENDED_ENTER:
            monitorEvent(ZVAPI_EVENT_MONITOR_CONTENDED_ENTER, event->u.monitor.object, self);
            break;
        case JVMPI_EVENT_MONITOR_CONTENDED_ENTERED:
            monitorEvent(ZVAPI_EVENT_MONITOR_CONTENDED_ENTERED, event->u.monitor.object, self);
            break;
        case JVMPI_EVENT_MONITOR_WAIT:
            waitEvent(ZVAPI_EVENT_MONITOR_WAIT, event->u.monitor_wait.object, event->u.monitor_wait.timeout,
                      self);
            break;
        case JVMPI_EVENT_MONITOR_WAITED:
            waitEvent(ZVAPI_EVENT_MONITOR_WAITED, event->u.monitor_wait.object, event->u.monitor_wait.timeout,
                      self);
            break;
        case JVMPI_EVENT_GC_START:
            gcStartEvent(self);
            break;
        case JVMPI_EVENT_GC_FINISH:
            gcFinishEvent(self);
            break;
        // A requested event has its own number: 37 with the requested bit is 0x10000025. The two
        // values share no bits, so the OR equals the addition. An unrequested heap dump falls
        // through to the default and is ignored.
        case JVMPI_EVENT_HEAP_DUMP | JVMPI_REQUESTED_EVENT:
            heapDumpEvent(event, self);
            break;
        case JVMPI_EVENT_MONITOR_DUMP | JVMPI_REQUESTED_EVENT:
            monitorDumpEvent(event, self);
            break;
        default:
            break;
    }
}

extern "C" JNIEXPORT jint JNICALL JVM_OnLoad(JavaVM* vm, char* options, void*) {
    loadedvm = vm;
    void* table = nullptr;
    // The newer version is asked for first, because success there is what sets jvmpi_version_1_1;
    // the plain version is only a fallback.
    if (vm->GetEnv(&table, JVMPI_VERSION_1_1) == JNI_OK && table != nullptr) {
        jvmpi_version_1_1 = 1;
    } else if (vm->GetEnv(&table, JVMPI_VERSION_1) != JNI_OK || table == nullptr) {
        std::fputs("Unsupported VM: lacks required JVMPI support\n", stderr);
        return -1;
    }
    jvmpi_interface = static_cast<JVMPI_Interface*>(table);

    fillClientInterface(&zvapiTable, jvmpi_interface);
    // Runs before AG_Initialize, so that setupIBM, if the options call for it, has the last word
    // over these guesses.
    applyHotSpotHeuristics();
    // Version 1.1 is enough by itself here, so the conversion is switched even when the vendor
    // test left isHotSpot unset.
    if (isHotSpot || jvmpi_version_1_1) useJvmpiObjectIds(&zvapiTable);
    ibm_setup_hook = setupIBM;
    AG_Initialize(options, &zvapiTable);

    GetMethodId = jvmpi_interface->GetCallerMethod != nullptr ? callerMethodId : noCallerMethod;
    // The entry must be in the table before the first EnableEvent, as events can arrive as soon as
    // they are enabled.
    jvmpi_interface->NotifyEvent = notifyJVMPIEvent;
    jdk11 = 0;

    // Read after AG_Initialize, since the rows depend on the flag word and the listeners that
    // start-up leaves behind.
    const uint32_t flags = AG_GetInstrumentation();
    {
        std::lock_guard<std::mutex> hold(eventsLock);
        for (const auto& row : jvmpi_events) {
            if (!rowEnabled(row, flags)) continue;
            // At load a refused event is fatal, unlike in followInstrumentation, where a refusal
            // just leaves the event as it was.
            if (jvmpi_interface->EnableEvent(row[ZVAPI_JVMPI_ROW_EVENT], nullptr) != JVMPI_SUCCESS) {
                std::fputs("Unsupported VM: lacks required JVMPI event\n", stderr);
                return -1;
            }
            eventOn[row[ZVAPI_JVMPI_ROW_EVENT]] = true;
        }
    }
    reserveMethodEvents();
    // Published last, so that a flag change cannot start switching events before the first round
    // of enabling is complete and recorded in eventOn.
    __atomic_store_n(&instrumentation_hook, &followInstrumentation, __ATOMIC_RELEASE);
    return 0;
}
