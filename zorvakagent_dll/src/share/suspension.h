// Suspension protocol and the delivery bracket. The protocol's state (request_suspend, requestor,
// prevent_suspend, numactive) and every thread record's prevent count are guarded by susp_mutex
// (recursive); dispatch functions run outside it.
// The bracket costs next to nothing while nobody suspends: a thread's active count is its own word,
// written only by the thread itself (atomically: a suspender reads it), and entering a delivery is a
// store of that word and a look at request_suspend, with no mutex. A suspender raises request_suspend,
// makes every thread pass a memory barrier (process_barrier.h), and then waits, under susp_mutex,
// until no other thread has a delivery open; a thread that finds the request raised on its way in
// takes the slow path under susp_mutex. Where no process-wide barrier exists, both sides fence.
// The bracket is inlined by the natives and the VM adapters' hot paths.
#ifndef ZV_SUSPENSION_H
#define ZV_SUSPENSION_H

#include "zvapi.h"

extern ZVAPI_Thread_Local* requestor;  // the thread that holds or is establishing the suspension
extern int32_t prevent_suspend;        // 1 while an exclusive operation runs
extern bool deliveryFences;            // no process-wide barrier here: the fast paths fence themselves

void enterDeliverySlowly(ZVAPI_Thread_Local* self);  // a suspension was requested: wait it out
void leftDeliveryDuringRequest(ZVAPI_Thread_Local* self);

inline void deliveryBarrier() {
    if (deliveryFences)
        __atomic_thread_fence(__ATOMIC_SEQ_CST);
    else
        __atomic_signal_fence(__ATOMIC_SEQ_CST);
}

// Enter: a thread already inside a delivery (or marked) passes; others wait out a suspension.
inline void enterDeliveryBracket(ZVAPI_Thread_Local* self) {
    int32_t active = __atomic_load_n(&self->active, __ATOMIC_RELAXED);
    __atomic_store_n(&self->active, active + 1, __ATOMIC_RELEASE);
    if (active > 0) return;
    deliveryBarrier();  // the store above, before the look below; the suspender does the reverse
    if (__atomic_load_n(&request_suspend, __ATOMIC_ACQUIRE) == 0) return;
    enterDeliverySlowly(self);
}

inline void leaveDeliveryBracket(ZVAPI_Thread_Local* self) {
    int32_t active = __atomic_load_n(&self->active, __ATOMIC_RELAXED) - 1;
    __atomic_store_n(&self->active, active, __ATOMIC_RELEASE);
    deliveryBarrier();
    if (__atomic_load_n(&request_suspend, __ATOMIC_ACQUIRE) != 0 && active == self->prevent)
        leftDeliveryDuringRequest(self);
}

#endif
