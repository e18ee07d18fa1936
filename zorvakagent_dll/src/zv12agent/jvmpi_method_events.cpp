// Method entry and exit from the profiler interface: the method-event path, as hot as the natives.
// Reads the method table without a lock; the only lock is the bracket's.
#include "jvmpi_adapter.h"
#include "suspension.h"
#include "zvtables.h"

namespace {

bool ignored(jmethodID method) {
    return recordingCCTInfo.load(std::memory_order_acquire) == 0 ||
           reinterpret_cast<uintptr_t>(method) == lineExecuteId.load(std::memory_order_relaxed);
}

// Excluded methods give nothing; inside a filtered method, nested filtered entries only count.
// Returns the method record (null when unknown) or sets *skip.
AG_HashedMethod* enteredMethod(jmethodID method, ZVAPI_Thread_Local* self, bool* skip) {
    *skip = true;
    if (ignored(method)) return nullptr;
    AG_HashedMethod* record = AG_GetHashedMethod(reinterpret_cast<uintptr_t>(method));
    if (record != nullptr) {
        if (record->filterFlags & ZVAPI_METHOD_EXCLUDED) return nullptr;
        if (self->filterDepth != 0 && (record->filterFlags & ZVAPI_METHOD_FILTERED)) {
            ++self->filterDepth;
            return nullptr;
        }
    }
    *skip = false;
    return record;
}

}  // namespace

void methodEntryEvent(JVMPI_Event* event, ZVAPI_Thread_Local* self) {
    bool skip;
    AG_HashedMethod* record = enteredMethod(event->u.method.method_id, self, &skip);
    if (skip) return;
    ZVAPI_DispatchFunction callback = EnterCallBack;
    if (callback == nullptr) return;
    ZVAPI_Event entry;
    entry.id = ZVAPI_EVENT_METHOD_ENTRY;
    entry.threadLocal = self;
    entry.payload.methodEntry.method = clientPart(record);
    enterDeliveryBracket(self);
    callback(&entry);
    leaveDeliveryBracket(self);
}

// Ignored before initialisation like the plain entry, so that it stays paired with the exits; the
// filter depth belongs to the plain entry, which may be enabled beside this one.
void methodEntryWithObjectEvent(JVMPI_Event* event, ZVAPI_Thread_Local* self) {
    jmethodID method = event->u.method_entry2.method_id;
    if (ignored(method)) return;
    AG_HashedMethod* record = AG_GetHashedMethod(reinterpret_cast<uintptr_t>(method));
    if (record != nullptr) record->receiver = reinterpret_cast<uintptr_t>(event->u.method_entry2.obj_id);
    ZVAPI_Event entry;
    entry.id = ZVAPI_EVENT_METHOD_ENTRY;
    entry.threadLocal = self;
    entry.payload.methodEntry.method = clientPart(record);
    dispatchEvent(&entry, true);
}

void methodExitEvent(JVMPI_Event* event, ZVAPI_Thread_Local* self) {
    if (ignored(event->u.method.method_id)) return;
    if (static_cast<uint32_t>(self->filterDepth) >= 2) {
        --self->filterDepth;
        return;
    }
    AG_HashedMethod* record = AG_GetHashedMethod(reinterpret_cast<uintptr_t>(event->u.method.method_id));
    if (record != nullptr && (record->filterFlags & ZVAPI_METHOD_EXCLUDED)) return;
    void** client = profiler_dll;
    if (client == nullptr || client[ZVAPI_EVENT_METHOD_EXIT] == nullptr) return;
    auto callback = reinterpret_cast<ZVAPI_DispatchFunction>(client[ZVAPI_CLIENT_SLOT_DISPATCH]);
    ZVAPI_Event exitEvent;
    exitEvent.id = ZVAPI_EVENT_METHOD_EXIT;
    exitEvent.threadLocal = self;
    enterDeliveryBracket(self);
    callback(&exitEvent);
    leaveDeliveryBracket(self);
}
