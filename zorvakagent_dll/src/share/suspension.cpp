#include "suspension.h"

#include "process_barrier.h"
#include "thread_local_record.h"
#include "ut_error.h"

uint32_t numactive = 0;
int32_t request_suspend = 0;
UT_RecursiveMutex susp_mutex;
UT_Condition susp_cond;
ZVAPI_Thread_Local* requestor = nullptr;
int32_t prevent_suspend = 0;
bool deliveryFences = true;

namespace {

bool suspendVarsReady = false;
// The thread that holds the exclusive operation; and, for the holders, how many nested calls were
// refused, so that the matching releases of those calls leave the outer hold in place. Guarded by
// susp_mutex.
ZVAPI_Thread_Local* preventer = nullptr;
int32_t refusedSuspends = 0;
int32_t refusedPrevents = 0;

// The mutex is usable before start-up calls initSuspendVars (which then changes nothing).
struct SuspendVarsAtLoad {
    SuspendVarsAtLoad() { initSuspendVars(); }
} suspendVarsAtLoad;

int32_t activeOf(const ZVAPI_Thread_Local* record) {
    return __atomic_load_n(&record->active, __ATOMIC_ACQUIRE);
}

// Only the record's own thread writes its active count.
void setOwnActive(ZVAPI_Thread_Local* self, int32_t active) {
    __atomic_store_n(&self->active, active, __ATOMIC_RELEASE);
}

// The part of this thread's active count that is deliveries, not marks.
int32_t ownDeliveries(const ZVAPI_Thread_Local* self) {
    return activeOf(self) - self->prevent;
}

// With susp_mutex held: the deliveries open in other threads. A thread that has just raised its count
// on its way in and will find the request counts too, until it takes the count back in the slow path.
uint32_t othersDelivering(const ZVAPI_Thread_Local* self) {
    uint32_t open = 0;
    forEachThreadRecord([&](const ZVAPI_Thread_Local* record) {
        if (record != self) open += static_cast<uint32_t>(activeOf(record) - record->prevent);
    });
    return open;
}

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

// Wait for a suspension or exclusive operation of another thread to end, without holding it up: this
// thread's own deliveries are not counted while it waits.
void waitForOtherSuspension(ZVAPI_Thread_Local* self) {
    int32_t own = ownDeliveries(self);
    while (request_suspend || prevent_suspend) {
        setOwnActive(self, activeOf(self) - own);
        UT_CondNotifyAll(&susp_cond);
        UT_CondWait(&susp_cond, &susp_mutex);
        setOwnActive(self, activeOf(self) + own);
    }
}

}  // namespace

// The request was raised when this thread came in with no delivery open. Its count goes back, so the
// suspender does not wait for it, and it waits under susp_mutex as the protocol says. The suspender
// itself passes.
void enterDeliverySlowly(ZVAPI_Thread_Local* self) {
    UT_MutexLock(&susp_mutex);
    if (request_suspend && requestor != self) {
        setOwnActive(self, activeOf(self) - 1);
        UT_CondNotifyAll(&susp_cond);  // a suspender may have counted this thread in
        while (request_suspend && requestor != self && activeOf(self) == 0)
            UT_CondWait(&susp_cond, &susp_mutex);
        setOwnActive(self, activeOf(self) + 1);
    }
    UT_MutexUnlock(&susp_mutex);
}

void leftDeliveryDuringRequest(ZVAPI_Thread_Local*) {
    UT_MutexLock(&susp_mutex);
    UT_CondNotifyAll(&susp_cond);
    UT_MutexUnlock(&susp_mutex);
}

extern "C" {

void initSuspendVars(void) {
    if (suspendVarsReady) return;
    UT_MutexInit(&susp_mutex);
    UT_CondInit(&susp_cond);
    deliveryFences = !processBarrierInit();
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
    __atomic_store_n(&request_suspend, 1, __ATOMIC_SEQ_CST);
    requestor = self;
    // Every thread now sees the request on its way in, or has its count raised where the walk sees it.
    if (deliveryFences)
        __atomic_thread_fence(__ATOMIC_SEQ_CST);
    else
        processBarrier();
    for (uint32_t open = othersDelivering(self); open > 0; open = othersDelivering(self)) {
        numactive = open;
        UT_CondWait(&susp_cond, &susp_mutex);
    }
    numactive = 0;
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
    __atomic_store_n(&request_suspend, 0, __ATOMIC_RELEASE);
    requestor = nullptr;
    UT_CondNotifyAll(&susp_cond);
    UT_MutexUnlock(&susp_mutex);
}

void AG_PreventThreadSuspend(void) {
    ZVAPI_Thread_Local* self = AG_GetThreadLocalStorage();
    UT_MutexLock(&susp_mutex);
    setOwnActive(self, activeOf(self) + 1);
    ++self->prevent;
    UT_MutexUnlock(&susp_mutex);
}

void AG_AllowThreadSuspend(void) {
    ZVAPI_Thread_Local* self = AG_GetThreadLocalStorage();
    UT_MutexLock(&susp_mutex);
    if (self->prevent > 0) {  // an unbalanced call must not push the counts below zero
        setOwnActive(self, activeOf(self) - 1);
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
