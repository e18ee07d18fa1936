#include "suspension.h"

#include "ut_error.h"

uint32_t numactive = 0;
int32_t request_suspend = 0;
UT_RecursiveMutex susp_mutex;
UT_Condition susp_cond;
ZVAPI_Thread_Local* requestor = nullptr;
int32_t prevent_suspend = 0;

namespace {

bool suspendVarsReady = false;
// The thread that holds the exclusive operation; and, for the holders, how many nested calls were
// refused, so that the matching releases of those calls leave the outer hold in place. Guarded by
// susp_mutex.
ZVAPI_Thread_Local* preventer = nullptr;
int32_t refusedSuspends = 0;
int32_t refusedPrevents = 0;

// A thread that holds a suspension or the exclusive operation and asks for one again would wait for
// itself for ever. The call is refused, and changes nothing.
bool refuseNested(ZVAPI_Thread_Local* self, const char* call) {
    const char* held = nullptr;
    if (request_suspend && requestor == self) held = "the suspension";
    if (prevent_suspend && preventer == self) held = "the exclusive operation";
    if (held == nullptr) return false;
    UT_FatalParam(__FILE__, __LINE__, "%s refused: the calling thread already holds %s", call, held);
    return true;
}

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
    if (refuseNested(self, "AG_Suspend")) {
        ++refusedSuspends;
        UT_MutexUnlock(&susp_mutex);
        return;
    }
    suspendActive();
    request_suspend = 1;
    requestor = self;
    uint32_t own = ownDeliveries(self);
    while (numactive > own) UT_CondWait(&susp_cond, &susp_mutex);
    ++self->active;  // its own later deliveries pass Enter
    UT_MutexUnlock(&susp_mutex);
}

// The suspender's own resume of a refused nested AG_Suspend keeps the suspension; any other thread's
// resume (the controller's) lifts it.
void AG_Resume(void) {
    UT_MutexLock(&susp_mutex);
    if (refusedSuspends > 0 && requestor != nullptr && requestor == AG_GetThreadLocalStorage()) {
        --refusedSuspends;
        UT_MutexUnlock(&susp_mutex);
        return;
    }
    refusedSuspends = 0;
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
    if (refuseNested(self, "preventSuspend")) {
        ++refusedPrevents;
        UT_MutexUnlock(&susp_mutex);
        return;
    }
    waitForOtherSuspension(self);
    prevent_suspend = 1;
    preventer = self;
    UT_MutexUnlock(&susp_mutex);
}

void allowSuspend(void) {
    UT_MutexLock(&susp_mutex);
    if (refusedPrevents > 0 && preventer != nullptr && preventer == AG_GetThreadLocalStorage()) {
        --refusedPrevents;
        UT_MutexUnlock(&susp_mutex);
        return;
    }
    refusedPrevents = 0;
    preventer = nullptr;
    prevent_suspend = 0;
    UT_CondNotifyAll(&susp_cond);
    UT_MutexUnlock(&susp_mutex);
}

}  // extern "C"
