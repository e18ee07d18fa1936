// Starting and stopping recording for the analysis that runs (the function selector). The decision is
// taken under named lock 3 and the breakpoint runs after it is given up: the breakpoint takes lock 0
// and changes the state, so holding lock 3 across it could deadlock against a thread in a breakpoint.
#include "controller_locks.h"
#include "replies.h"
#include "vm_state.h"
#include "zvapi.h"

namespace {

struct RecordingChange {
    bool applies;
    int32_t flags;
};

RecordingChange startChange() {
    NamedLockHold state(UT_LOCK_VMSTATE);
    uint32_t now = stateNow();
    int32_t selector = AG_GetZorvakFunction();
    if (selector & ZVAPI_FUNCTION_PROFILER)
        return {(now & CO_STATE_TIMING_PAUSED) != 0, CO_BREAK_RESUME_TIMING | CO_BREAK_RESUME_COVERAGE};
    if (selector & ZVAPI_FUNCTION_COVERAGE)
        return {(now & CO_STATE_COVERAGE_PAUSED) != 0, CO_BREAK_RESUME_COVERAGE};
    if (selector & ZVAPI_FUNCTION_THREADS) return {true, CO_BREAK_START_THREADS};
    return {false, 0};  // no analysis runs: nothing to start
}

RecordingChange stopChange() {
    NamedLockHold state(UT_LOCK_VMSTATE);
    uint32_t now = stateNow();
    int32_t selector = AG_GetZorvakFunction();
    if (selector & ZVAPI_FUNCTION_PROFILER)
        return {(now & (CO_STATE_TIMING_PAUSED | CO_STATE_COVERAGE_PAUSED)) == 0,
                CO_BREAK_PAUSE_TIMING | CO_BREAK_PAUSE_COVERAGE};
    if (selector & ZVAPI_FUNCTION_COVERAGE)
        return {(now & CO_STATE_COVERAGE_PAUSED) == 0, CO_BREAK_PAUSE_COVERAGE};
    if (selector & ZVAPI_FUNCTION_THREADS) return {true, CO_BREAK_STOP_THREADS};
    return {false, 0};
}

// The change takes effect in the breakpoint's start; a busy breakpoint (the program suspended, or
// another thread's breakpoint in force) changes nothing, and is not ended here.
int32_t applyChange(const RecordingChange& change, int32_t doneFlags) {
    if (!change.applies || CO_startBreakpoint(change.flags) != 0) return 0;
    CO_doneBreakpoint(doneFlags);
    return 1;
}

}  // namespace

extern "C" {

int32_t startRecording(void) {
    RecordingChange change = startChange();
    return applyChange(change, change.flags);
}

int32_t stopRecording(void) {
    return applyChange(stopChange(), 0);
}

int32_t CO_RecordDataReqHandler(void) {
    if (!enabledAndNotExiting() || !startRecording()) return 0;
    replyWhenConnected(CO_REPLY_RECORDING);
    return 1;
}

int32_t CO_PauseDataReqHandler(void) {
    if (!enabledAndNotExiting() || !stopRecording()) return 0;
    replyWhenConnected(CO_REPLY_PAUSED);
    return 1;
}

}  // extern "C"
