#include "suspension.h"

uint32_t numactive = 0;
int32_t request_suspend = 0;
UT_RecursiveMutex susp_mutex;
UT_Condition susp_cond;
ZVAPI_Thread_Local* requestor = nullptr;
int32_t prevent_suspend = 0;

namespace {

bool suspendVarsReady = false;

// The mutex is usable before start-up calls initSuspendVars (which then changes nothing).
struct SuspendVarsAtLoad {
    SuspendVarsAtLoad() { initSuspendVars(); }
} suspendVarsAtLoad;

// The part of this thread's active count that numactive holds: its deliveries, not its marks.
uint32_t ownDeliveries(const ZVAPI_Thread_Local* self) {
    return static_cast<uint32_t>(self->active - self->prevent);
}

// Wait for a suspension or exclusive operation of another thread to end, without holding it up.
void waitForOtherSuspension(ZVAPI_Thread_Local* self) {
    uint32_t own = ownDeliveries(self);
    while (request_suspend || prevent_suspend) {
        numactive -= own;
        UT_CondNotifyAll(&susp_cond);
        UT_CondWait(&susp_cond, &susp_mutex);
        numactive += own;
    }
}

}  // namespace

extern "C" {

void initSuspendVars(void) {
    if (suspendVarsReady) return;
    UT_MutexInit(&susp_mutex);
    UT_CondInit(&susp_cond);
    suspendVarsReady = true;
}

void suspendActive(void) {
    waitForOtherSuspension(AG_GetThreadLocalStorage());
}

void AG_Suspend(void) {
    ZVAPI_Thread_Local* self = AG_GetThreadLocalStorage();
    UT_MutexLock(&susp_mutex);
    suspendActive();
    request_suspend = 1;
    requestor = self;
    uint32_t own = ownDeliveries(self);
    while (numactive > own) UT_CondWait(&susp_cond, &susp_mutex);
    ++self->active;  // its own later deliveries pass Enter
    UT_MutexUnlock(&susp_mutex);
}

void AG_Resume(void) {
    UT_MutexLock(&susp_mutex);
    if (request_suspend && requestor != nullptr) {
        request_suspend = 0;
        --requestor->active;
        requestor = nullptr;
    }
    UT_CondNotifyAll(&susp_cond);
    UT_MutexUnlock(&susp_mutex);
}

void AG_PreventThreadSuspend(void) {
    ZVAPI_Thread_Local* self = AG_GetThreadLocalStorage();
    UT_MutexLock(&susp_mutex);
    ++self->active;
    ++self->prevent;
    UT_MutexUnlock(&susp_mutex);
}

void AG_AllowThreadSuspend(void) {
    ZVAPI_Thread_Local* self = AG_GetThreadLocalStorage();
    UT_MutexLock(&susp_mutex);
    if (self->prevent > 0) {  // an unbalanced call must not push the counts below zero
        --self->active;
        --self->prevent;
    }
    UT_MutexUnlock(&susp_mutex);
}

void preventSuspend(void) {
    ZVAPI_Thread_Local* self = AG_GetThreadLocalStorage();
    UT_MutexLock(&susp_mutex);
    waitForOtherSuspension(self);
    prevent_suspend = 1;
    UT_MutexUnlock(&susp_mutex);
}

void allowSuspend(void) {
    UT_MutexLock(&susp_mutex);
    prevent_suspend = 0;
    UT_CondNotifyAll(&susp_cond);
    UT_MutexUnlock(&susp_mutex);
}

}  // extern "C"
