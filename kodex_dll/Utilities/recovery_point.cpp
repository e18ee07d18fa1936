// Checks and the recovery point: the one failure path of the library.
#include "recovery_point.h"

#include <stdio.h>

#include "error_registry.h"

extern "C" {
__thread void* where_go = nullptr;
__thread int in_isValid = 0;
__thread jmp_buf validbuf;
}

namespace {

// The condition of the failure in flight, for the record the library's own recovery scope leaves.
__thread const char* pendingCondition = nullptr;
const char kSilentFailure[] = "JB_error_detected()";
void (*failureHook)() = nullptr;  // set once while the library loads

void recordFailure() {
    const char* text = pendingCondition != nullptr ? pendingCondition : kSilentFailure;
    pendingCondition = nullptr;
    SignalError(JB_CHECK_FAILED, const_cast<char*>(text));
}

}  // namespace

void kodex::setFailureHook(void (*hook)()) {
    failureHook = hook;
}

extern "C" void JB_setJumpenv(void* env) {
    where_go = env;
    in_isValid = env != nullptr ? 1 : 0;
}

extern "C" void JB_error_detected(void) {
    if (failureHook != nullptr) failureHook();
    if (in_isValid != 0 && where_go != nullptr) longjmp(*static_cast<jmp_buf*>(where_go), 1);
    // Nothing armed: the caller is a leaf operation that returns its failure value right after this.
    recordFailure();
}

extern "C" int JB_runRecoverable(void (*body)(void*), void* context) {
    if (body == nullptr) return 0;
    KODEX_OWN_RECOVERY_POINT(0);
    body(context);
    return 1;
}

void kodex::checkFailed(const char* condition, const char* file, int line) {
    fprintf(stderr, "Internal zorvak error (%s) at (%s:%d) may be caused by bad input file", condition, file,
            line);
    fflush(stderr);
    pendingCondition = condition;
    JB_error_detected();
}

void kodex::failSilently() {
    pendingCondition = nullptr;
    JB_error_detected();
}

void kodex::RecoveryScope::arm() {
    armed_ = true;
    where_go = &env;
    in_isValid = 1;
}

void kodex::RecoveryScope::caught() {
    armed_ = false;
    where_go = savedWhere_;
    in_isValid = savedArmed_;
    recordFailure();
}
