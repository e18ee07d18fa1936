// Suspension protocol and the delivery bracket. All state here, and every thread record's active and
// prevent counts, is guarded by susp_mutex (recursive); dispatch functions run outside it. The bracket
// is inlined by the natives and the VM adapters' hot paths: one lock and one unlock on each side.
#ifndef ZV_SUSPENSION_H
#define ZV_SUSPENSION_H

#include "zvapi.h"

extern ZVAPI_Thread_Local* requestor;  // the thread that holds or is establishing the suspension
extern int32_t prevent_suspend;        // 1 while an exclusive operation runs

// Enter: a thread already inside a delivery (or marked) passes; others wait out a suspension.
inline void enterDeliveryBracket(ZVAPI_Thread_Local* self) {
    UT_MutexLock(&susp_mutex);
    while (request_suspend && self->active == 0) UT_CondWait(&susp_cond, &susp_mutex);
    ++numactive;
    ++self->active;
    UT_MutexUnlock(&susp_mutex);
}

inline void leaveDeliveryBracket(ZVAPI_Thread_Local* self) {
    UT_MutexLock(&susp_mutex);
    --numactive;
    --self->active;
    if (request_suspend && self->active == self->prevent) UT_CondNotifyAll(&susp_cond);
    UT_MutexUnlock(&susp_mutex);
}

#endif
