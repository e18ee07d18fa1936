// Per-thread agent records: created once per thread on its first agent call, kept in libzvutil's
// thread-local slot and never freed. A record belongs to its thread; its active and prevent counts
// are guarded by susp_mutex. Client words are sized for the most clients there can be.
#ifndef ZV_THREAD_LOCAL_RECORD_H
#define ZV_THREAD_LOCAL_RECORD_H

#include "zvapi.h"

// The calling thread's record, created when missing (no lock, no allocation once it exists).
inline ZVAPI_Thread_Local* currentThreadLocal() {
    auto* record = static_cast<ZVAPI_Thread_Local*>(UT_GetThreadLocalStorage());
    return record != nullptr ? record : createThreadLocal();
}

#endif
