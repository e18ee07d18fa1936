// The exit breakpoint: the snapshots the clients asked for on exit, messages 25 and 50 around them,
// and the parking of the exiting thread until the viewer has closed its window (request 24). The
// flags are set by clients from any thread; the parked thread is handed between threads atomically.
#include <stdio.h>

#include "ut_timing.h"
#include "vm_state.h"
#include "zvapi.h"

extern "C" {
UT_ThreadId threadToResumeOnExit = 0;
}

namespace {

constexpr int kBusyRetrySeconds = 10;

int32_t snapshot_onexit = 0;
int32_t heap_snapshot_onexit = 0;
bool exitBegun = false;  // one exit breakpoint per process, even when two threads end it at once

}  // namespace

extern "C" {

void CO_SetSnapshotOnExit(int32_t flag) {
    __atomic_store_n(&snapshot_onexit, flag, __ATOMIC_RELAXED);
}

void CO_SetHeapSnapshotOnExit(int32_t flag) {
    __atomic_store_n(&heap_snapshot_onexit, flag, __ATOMIC_RELAXED);
}

void ResumeOnExit(UT_ThreadId thread) {
    __atomic_store_n(&threadToResumeOnExit, thread, __ATOMIC_RELEASE);
}

int32_t ResumeThreadsOnExit(void) {
    UT_ThreadId parked = __atomic_exchange_n(&threadToResumeOnExit, UT_ThreadId{0}, __ATOMIC_ACQ_REL);
    if (parked == 0) return 0;
    UT_ResumeThread(parked);
    return 1;
}

void CO_ProgramExitBreakpoint(int32_t park) {
    if (stateNow() & CO_STATE_EXITING) return;
    if (__atomic_exchange_n(&exitBegun, true, __ATOMIC_ACQ_REL)) return;
    fflush(stdout);
    fflush(stderr);
    sendMessage(CO_REPLY_EXIT_BEGUN);
    if (__atomic_load_n(&heap_snapshot_onexit, __ATOMIC_RELAXED)) AG_HeapSnapshot(nullptr);
    while (CO_startBreakpoint(CO_BREAK_EXIT) != 0) UT_sleep(kBusyRetrySeconds);
    if (__atomic_load_n(&snapshot_onexit, __ATOMIC_RELAXED)) AG_Snapshot(nullptr);
    // The thread is recorded before message 50 goes out: a viewer that answers 50 at once with
    // request 24 must find it, or the process would end without finishing its exit. A resume that
    // comes before the thread parks is kept for it.
    const bool parks = park != 0 && viewerConnected();
    if (parks) ResumeOnExit(UT_CurrentThread());
    sendMessage(CO_REPLY_EXIT_DONE);
    CO_doneBreakpoint(0);
    if (parks) UT_SuspendSelf();
}

}  // extern "C"
