// Checks and the recovery point: the one failure path of the library.
#include "recovery_point.h"

#include <stdio.h>

#include "JB_Signature.h"
#include "error_registry.h"

extern "C" {
void* where_go = nullptr;
int in_isValid = 0;
jmp_buf validbuf;
}

namespace {

// The condition of the failure in flight, for the record the library's own recovery scope leaves.
const char* pendingCondition = nullptr;
const char kSilentFailure[] = "JB_error_detected()";

void recordFailure() {
    const char* text = pendingCondition != nullptr ? pendingCondition : kSilentFailure;
    pendingCondition = nullptr;
    SignalError(JB_CHECK_FAILED, const_cast<char*>(text));
}

}  // namespace

extern "C" void JB_setJumpenv(void* env) {
    where_go = env;
    in_isValid = env != nullptr ? 1 : 0;
}

extern "C" void JB_error_detected(void) {
    // A jump may skip the destructors that keep the signature cache honest; an empty cache is always right.
    JB_Signature::clearCache();
    if (in_isValid != 0 && where_go != nullptr) longjmp(*static_cast<jmp_buf*>(where_go), 1);
    // Nothing armed: the caller is a leaf operation that returns its failure value right after this.
    recordFailure();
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
