// Delivery of agent events to the registered clients, on the thread that caused them. Takes no lock
// beyond the bracket's susp_mutex and allocates nothing once the thread's record exists.
#include "client_registry.h"
#include "suspension.h"
#include "thread_local_record.h"
#include "ut_error.h"

namespace {

// These arrive while the VM collects garbage and must never wait for a suspension.
bool bracketed(int32_t id) {
    return id != ZVAPI_EVENT_OBJECT_FREE && id != ZVAPI_EVENT_OBJECT_MOVE && id != ZVAPI_EVENT_GC_START &&
           id != ZVAPI_EVENT_GC_FINISH;
}

}  // namespace

extern "C" {

int32_t dispatchEvent(ZVAPI_Event* event, bool bracket) {
    if (event == nullptr) return -1;
    const int32_t id = event->id;
    if (id < 0 || id >= ZVAPI_EVENT_COUNT) {
        UT_FatalParam(__FILE__, __LINE__, "Bad event %d being sent", id);
        return -1;
    }
    ZVAPI_Thread_Local* self = event->threadLocal;
    if (self == nullptr) self = event->threadLocal = currentThreadLocal();
    if (bracket) enterDeliveryBracket(self);
    int32_t result = 0;
    for (int32_t c = 0; c < numclients; ++c) {
        if (client_dlls[c][id] != nullptr) result |= clientDispatch(c)(event);
    }
    if (bracket) leaveDeliveryBracket(self);
    return result;
}

int32_t AG_DispatchEvent(ZVAPI_Event* event) {
    if (event == nullptr) return -1;
    event->threadLocal = currentThreadLocal();
    return dispatchEvent(event, bracketed(event->id));
}

}  // extern "C"
