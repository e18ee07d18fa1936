// The requests that halt, resume or end the program, or act while it is halted: resume, run,
// suspend, clear data, run the collector, snapshot, exit. They run on the reader thread (a client may
// also suspend its own thread through CO_ApplicationSuspendReqHandler).
#include "controller_locks.h"
#include "ut_timing.h"
#include "vm_state.h"
#include "zvapi.h"

namespace {

constexpr int kBusyRetrySeconds = 1;

// Runs the action inside a breakpoint of its own. When one is already in force (the program is
// suspended, or another thread holds a breakpoint) the action runs inside that one, which is left
// for its owner to end.
template <typename Action>
void insideBreakpoint(int32_t doneFlags, Action action) {
    const bool own = CO_startBreakpoint(0) == 0;
    action();
    if (own) CO_doneBreakpoint(doneFlags);
}

}  // namespace

extern "C" {

int32_t ApplicationResumeReqHandler(void) {
    if (!notExiting()) return 0;
    return CO_doneBreakpoint(CO_BREAK_RESUME);
}

int32_t ApplicationRunReqHandler(void) {
    return 0;
}

int32_t CO_ApplicationSuspendReqHandler(int32_t park) {
    NamedLockHold general(UT_LOCK_ZORVAK);
    uint32_t state = stateNow();
    if (!(state & CO_STATE_HANDLERS_READY) || (state & (CO_STATE_EXITING | CO_STATE_SUSPENDED))) return 0;
    while (CO_startBreakpoint(CO_BREAK_SUSPEND) != 0) {
        if (stateNow() & (CO_STATE_SUSPENDED | CO_STATE_EXITING)) return 0;  // someone else got there
        GeneralLockReleased released;
        UT_sleep(kBusyRetrySeconds);
    }
    CO_SetStatus(CO_STATE_SUSPENDED, 0);
    if (park) {
        GeneralLockReleased released;
        UT_SuspendSelf();
    }
    return 1;
}

int32_t CO_ClearDataReqHandler(void) {
    if (!enabledAndNotExiting()) return 0;
    insideBreakpoint(CO_BREAK_CLEAR_DATA, [] { AG_ClearData(); });
    return 1;
}

int32_t GCRunReqHandler(void) {
    ZVAPI_Interface* table = AG_GetZVAPIInterface();
    if (!enabledAndNotExiting() || table == nullptr || table->runGC == nullptr) return 0;
    table->runGC();
    return 1;
}

int32_t CO_SnapshotReqHandler(void) {
    if (!notExiting()) return 0;
    insideBreakpoint(0, [] { AG_Snapshot(nullptr); });
    return 1;
}

int32_t CO_ApplicationExitReqHandler(void) {
    if (!notExiting()) return 0;
    if (stateHas(CO_STATE_SUSPENDED)) CO_doneBreakpoint(CO_BREAK_RESUME);
    CO_ProgramExitBreakpoint(0);
    return 1;
}

}  // extern "C"
