// Per-thread agent records: created once per thread on its first agent call, kept in libzvutil's
// thread-local slot and never freed. A record belongs to its thread: only the thread writes its active
// count (atomically; suspenders read it), and its prevent count under susp_mutex. Client words are
// sized for the most clients there can be. Every record stays on one list, for suspenders to walk.
#ifndef ZV_THREAD_LOCAL_RECORD_H
#define ZV_THREAD_LOCAL_RECORD_H

#include "zvapi.h"

ZVAPI_Thread_Local* newestThreadRecord();
ZVAPI_Thread_Local* olderThreadRecord(ZVAPI_Thread_Local* record);

// The calling thread's record, created when missing (no lock, no allocation once it exists).
inline ZVAPI_Thread_Local* currentThreadLocal() {
    auto* record = static_cast<ZVAPI_Thread_Local*>(UT_GetThreadLocalStorage());
    return record != nullptr ? record : createThreadLocal();
}

// Calls visit(record) for every record made so far, newest first; safe while others are being made.
template <typename Visit>
void forEachThreadRecord(Visit visit) {
    for (ZVAPI_Thread_Local* record = newestThreadRecord(); record != nullptr;
         record = olderThreadRecord(record))
        visit(record);
}

#endif
