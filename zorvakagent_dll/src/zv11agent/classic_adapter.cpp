// The classic VM's start-up, its client interface table and its simple event entries.
#include "classic_adapter.h"

#include <stddef.h>
#include <stdlib.h>

#include "holder_setup.h"
#include "suspension.h"
#include "thread_control.h"
#include "thread_local_record.h"
#include "zvtables.h"

// Null until AG11_Initialize stores it, and still null if that was given null, so each use here
// checks it first.
ClassicVMInterface* jdk11_interface = nullptr;

namespace {

ZVAPI_Interface classicTable;

// The allocation mask is this one plus bit 0x008. With flags of 0x008 alone, AG11_objAlloc still
// delivers its event but skips the class lookup, while AG11_objFree and AG11_heapDump return
// early.
constexpr uint32_t kObjectClassMask = 0x110u;  // heap data or thread analysis
constexpr uint32_t kObjectAllocMask = 0x118u;  // ... or timing

void deliver(int32_t id) {
    ZVAPI_Event event = {};
    event.id = id;
    AG_DispatchEvent(&event);
}

// Steps back from the embedded jniEnv member to the structure around it. The pointer must
// therefore address that member itself, as the one from classicCurrentJNIEnv does; a copy of the
// environment would give a wrong address.
ClassicExecEnv* execEnvOf(void* jniEnv) {
    return reinterpret_cast<ClassicExecEnv*>(static_cast<char*>(jniEnv) - offsetof(ClassicExecEnv, jniEnv));
}

// The method whose code called a native: the current frame of the thread the environment is part of.
uintptr_t classicMethodId(void* jniEnv) {
    if (jniEnv == nullptr) return 0;
    ClassicFrame* frame = execEnvOf(jniEnv)->currentFrame;
    return frame != nullptr ? frame->method : 0;
}

// A method without a record in the table gets number 0.
int32_t methodNumberOf(uintptr_t vmMethod) {
    AG_HashedMethod* m = AG_GetHashedMethod(vmMethod);
    return m != nullptr ? m->methodNumber : 0;
}

// Fills frames the caller provides, which must have room for depth entries. The count is zeroed
// before the checks, so an early return leaves an empty trace.
void callTrace(ZVAPI_CallTrace* trace, int32_t depth) {
    if (trace == nullptr) return;
    trace->frameCount = 0;
    if (jdk11_interface == nullptr || jdk11_interface->callTrace == nullptr || depth <= 0) return;
    auto* frames =
        static_cast<ClassicCallFrame*>(calloc(static_cast<size_t>(depth), sizeof(ClassicCallFrame)));
    if (frames == nullptr) return;
    ClassicCallTrace vmTrace = {trace->environment, 0, frames};
    jdk11_interface->callTrace(&vmTrace, depth);
    // The VM's count is not taken as a bound: with depth 8 and a reported 12, eight frames are
    // copied. A negative count skips the loop and is stored as 0 below.
    int32_t n = vmTrace.frameCount < depth ? vmTrace.frameCount : depth;
    for (int32_t i = 0; i < n; i++) {
        trace->frames[i].lineNumber = frames[i].lineNumber;
        trace->frames[i].methodNumber = methodNumberOf(frames[i].method);
    }
    trace->frameCount = n > 0 ? n : 0;
    free(frames);
}

// One block: the record with its frames behind it, so the caller's single free() releases both.
ZVAPI_CallTrace* completeCallTrace(void* environment) {
    if (jdk11_interface == nullptr || jdk11_interface->completeCallTrace == nullptr) return nullptr;
    ClassicCallTrace* vmTrace = jdk11_interface->completeCallTrace(environment);
    if (vmTrace == nullptr) return nullptr;
    // A positive count with no frame array is treated as 0, so the copy loop never reads through
    // null.
    int32_t n = vmTrace->frameCount > 0 && vmTrace->frames != nullptr ? vmTrace->frameCount : 0;
    auto* trace = static_cast<ZVAPI_CallTrace*>(
        malloc(sizeof(ZVAPI_CallTrace) + static_cast<size_t>(n) * sizeof(ZVAPI_CallFrame)));
    if (trace != nullptr) {
        trace->environment = vmTrace->environment;
        trace->frameCount = n;
        // The frames start right behind the header. For n = 3 the block holds one header and three
        // frames, and this pointer leads into the same block, so it must not be freed by itself.
        trace->frames = reinterpret_cast<ZVAPI_CallFrame*>(trace + 1);
        for (int32_t i = 0; i < n; i++) {
            trace->frames[i].lineNumber = vmTrace->frames[i].lineNumber;
            trace->frames[i].methodNumber = methodNumberOf(vmTrace->frames[i].method);
        }
    }
    // The VM's trace belongs to this function once returned. It is released even when the
    // allocation above failed, and the frames go first because their pointer is in the record.
    free(vmTrace->frames);
    free(vmTrace);
    return trace;
}

void* currentJNIEnvSlot(void) {
    return classicCurrentJNIEnv();
}
const char* holderClassSlot(void) {
    return "java/lang/Object";
}

// Functions of the VM that fit the client table are copied straight in; the slots below the null
// check point at shared or local functions and are set even without a VM interface.
void buildClientTable(const ClassicVMInterface* vm) {
    classicTable = ZVAPI_Interface();
    classicTable.version = 1;
    classicTable.vmKind = ZVAPI_VM_JDK11;
    if (vm != nullptr) {
        classicTable.freeMemory = vm->freeMemory;
        classicTable.totalMemory = vm->totalMemory;
        classicTable.runGC = vm->runGC;
        classicTable.createSystemThread = vm->createSystemThread;
        classicTable.heapDump = vm->heapDump;
        classicTable.enableGC = vm->enableGC;
        classicTable.disableGC = vm->disableGC;
        classicTable.objectIdFromRef = vm->objectIdFromRef;
    }
    classicTable.suspendThread = suspendClientThread;
    classicTable.resumeThread = resumeClientThread;
    classicTable.callTrace = callTrace;
    classicTable.completeCallTrace = completeCallTrace;
    classicTable.monitorDump = classicMonitorDump;
    classicTable.getJNIEnv = currentJNIEnvSlot;
    classicTable.getKODEXClass = holderClassSlot;
}

}  // namespace

// Returns the address of the member inside the execution environment, not a copy, which is what
// execEnvOf relies on to find its way back.
JNIEnv* classicCurrentJNIEnv(void) {
    if (jdk11_interface == nullptr || jdk11_interface->currentExecEnv == nullptr) return nullptr;
    ClassicExecEnv* ee = jdk11_interface->currentExecEnv();
    return ee != nullptr ? &ee->jniEnv : nullptr;
}

// jdk11 and the method accessor are in place before the clients initialise, so they see this VM.
void AG11_Initialize(ClassicVMInterface* vm) {
    jdk11_interface = vm;
    buildClientTable(vm);
    jdk11 = 1;
    GetMethodId = classicMethodId;
    // The table has static storage, so its address stays good after this call returns.
    AG_Initialize(nullptr, &classicTable);
}

// The init event carries the environment the VM reports for the current thread, not the env
// argument, and goes out before the holder class is set up.
void AG11_VM_Initialized(JNIEnv* env) {
    ZVAPI_Event event = {};
    event.id = ZVAPI_EVENT_VM_INIT;
    event.payload.vmInit.environment = classicCurrentJNIEnv();
    AG_DispatchEvent(&event);
    // Delivers event 29 once the natives are registered; ends the process when it cannot.
    setupKODEXClass(env);
}

// Named lock 0 is held from here to GC finish, inside the bracket so a suspension cannot stop the
// collecting thread while it holds the lock.
void AG11_GCStart(void) {
    ZVAPI_Thread_Local* self = currentThreadLocal();
    enterDeliveryBracket(self);
    UT_Lock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
    ZVAPI_Event event = {};
    event.id = ZVAPI_EVENT_GC_START;
    event.threadLocal = self;
    dispatchEvent(&event, false);
    // Only the bracket closes here; the lock stays held for AG11_GCFinish to release.
    leaveDeliveryBracket(self);
}

// Must follow AG11_GCStart on the same thread, since it gives back the lock taken there. The
// finish event is delivered while the lock is still held.
void AG11_GCFinish(void) {
    deliver(ZVAPI_EVENT_GC_FINISH);
    UT_UnLock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
}

void AG11_objAlloc(void* environment, uintptr_t object, int32_t arrayKind, int32_t size,
                   const ClassicClass* klass) {
    // The flags are read once, so the event test and the class test below agree even if the
    // instrumentation changes meanwhile.
    uint32_t flags = AG_GetInstrumentation();
    if ((flags & kObjectAllocMask) == 0) return;
    AG_HashedClass* record = nullptr;
    if (klass != nullptr && (flags & kObjectClassMask) != 0)
        record = AG_GetHashedClass(reinterpret_cast<uintptr_t>(klass));
    // The class part is null when no class was given, its lookup was not wanted or no record was
    // found. The event points at this local record, which is gone once the function returns.
    ZVAPI_ObjectAlloc alloc = {record != nullptr ? clientPart(record) : nullptr, environment, object,
                               arrayKind, size};
    ZVAPI_Event event = {};
    event.id = ZVAPI_EVENT_OBJECT_ALLOC;
    event.payload.objectAlloc.alloc = &alloc;
    AG_DispatchEvent(&event);
}

void AG11_objFree(uintptr_t object) {
    if ((AG_GetInstrumentation() & kObjectClassMask) == 0) return;
    ZVAPI_Event event = {};
    event.id = ZVAPI_EVENT_OBJECT_FREE;
    // Clients get the address of the parameter, so it must not be used after this call.
    event.payload.objectFree.object = &object;
    AG_DispatchEvent(&event);
}

void AG11_heapDump(void* dump, const char* heapName) {
    if ((AG_GetInstrumentation() & kObjectClassMask) == 0) return;
    ZVAPI_Event event = {};
    event.id = ZVAPI_EVENT_HEAP_DUMP;
    // The cast checks nothing: the caller must pass a dump that has the ZVAPI_HeapDump layout.
    event.payload.heapDump.dump = static_cast<ZVAPI_HeapDump*>(dump);
    event.payload.heapDump.heapName = heapName;
    AG_DispatchEvent(&event);
}

// Field accesses and modifications deliver no event.
void AG11_FieldAccess(void) {}
void AG11_FieldModification(void) {}

void AG11_ProgramExited(void) {
    if (AG_GetZorvakFunction() != ZVAPI_FUNCTION_NONE) deliver(ZVAPI_EVENT_PROGRAM_EXIT);
}

// Answers 1 only when both bits are set; wrapping without timing, or timing without wrapping,
// gives 0.
int32_t AG11_wrapNative(void) {
    uint32_t flags = AG_GetInstrumentation();
    return (flags & ZVAPI_INSTR_WRAP_NATIVES) && (flags & ZVAPI_INSTR_TIMING) ? 1 : 0;
}
