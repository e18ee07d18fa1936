// Consistency checks and the recovery point. A failed check prints
//   Internal zorvak error (<condition>) at (<file>:<line>) may be caused by bad input file
// to standard error (no line end) and calls JB_error_detected(), which jumps to the armed jump buffer
// with 1; the recovery point stays armed. No check ever ends the process.
// The recovery point is per thread: each thread arms and jumps to its own, so a failure on one thread
// never lands in another's frame.
//
// One mechanism arms it: RecoveryScope. Every other way in goes through it:
//   * A public operation that runs checked code below it starts with KODEX_RECOVERY_POINT(failureValue).
//     If nothing is armed, the operation's scope arms itself for the operation's duration; a failed check
//     then lands back there, leaves {JB_CHECK_FAILED, condition text} in the error registry, and the
//     operation returns failureValue. If something is armed, the scope does nothing and failures jump to
//     the outermost scope, as they should.
//   * A caller outside the library (a tool, the agent, a test) runs its work through JB_runRecoverable
//     (or kodex::runRecoverable for a lambda), which always arms a scope of its own around it.
//   * A leaf operation that can fail only at one point uses JB_CHECK_RETURN(cond, value): armed, it
//     jumps; not armed, it records and returns value. Inside an operation use JB_CHECK(cond).
// longjmp skips destructors, so between the arming and any check that can jump nothing may be alive that
// has one: no std::string, no container, no lock guard. Callers build such objects before the guarded
// call and pass plain pointers in; library frames hold only plain values and pooled objects that their
// model owns (those are released with the model later). JB_Signature is trivially destructible for the
// same reason.
// JB_setJumpenv stays for callers of the original interface; the library itself never calls it.
#ifndef KODEX_RECOVERY_POINT_H
#define KODEX_RECOVERY_POINT_H

#include <setjmp.h>
#include <stddef.h>  // NULL in check conditions

#include <type_traits>

#include "kodex_export.h"

extern "C" {
// The calling thread's recovery point. Initial-exec: every public operation reads both.
KODEX_EXPORT extern __thread void* where_go  // the armed jump buffer (a jmp_buf*), or null
    __attribute__((tls_model("initial-exec")));
KODEX_EXPORT extern __thread int in_isValid  // non-zero while the recovery point is armed
    __attribute__((tls_model("initial-exec")));
KODEX_EXPORT extern __thread jmp_buf
    validbuf;  // kept for the original interface; isValid arms a scope instead

// Arms the recovery point with env (a jmp_buf*); null disarms it and clears where_go.
KODEX_EXPORT void JB_setJumpenv(void* env);
// Jumps to the recovery point with 1. When none is armed at all (a path that forgot its recovery
// point), it records the failure in the error registry and returns, since ending the process is
// never an option inside a JVM.
KODEX_EXPORT void JB_error_detected(void);
// Runs body(context) under a recovery point of its own (the caller's, if any, is saved and restored).
// 1 when body ran to its end; 0 when a check failed below it, which leaves {JB_CHECK_FAILED, condition}
// in the error registry. body and everything it calls must keep nothing with a destructor alive.
KODEX_EXPORT int JB_runRecoverable(void (*body)(void*), void* context);
}

namespace kodex {

// Prints the check message and fails through JB_error_detected (returns only when nothing is armed).
void checkFailed(const char* condition, const char* file, int line);
// Fails without a message (the checks that only call JB_error_detected()).
void failSilently();
// True when a failure would jump (someone armed the recovery point).
inline bool recoveryArmed() {
    return in_isValid != 0 && where_go != nullptr;
}
// Runs on every failure, before the jump: caches that a failed operation may have left half-filled
// empty themselves here. One hook; the class model's signature cache registers it.
void setFailureHook(void (*hook)());

// The one place the recovery point is armed; use it only through the macros below or JB_runRecoverable.
class RecoveryScope {
  public:
    // own: always arm (saving the caller's); otherwise arm only when nothing is armed.
    // Inline: every public operation opens one, and most find the point already armed.
    explicit RecoveryScope(bool own)
        : needed_(own || !recoveryArmed()), armed_(false), savedWhere_(where_go), savedArmed_(in_isValid) {}
    ~RecoveryScope() {
        if (!armed_) return;
        where_go = savedWhere_;
        in_isValid = savedArmed_;
    }
    bool needed() const { return needed_; }
    void arm();     // after setjmp returned 0
    void caught();  // after the jump: record the failure, restore the previous point
    jmp_buf env;

    RecoveryScope(const RecoveryScope&) = delete;
    RecoveryScope& operator=(const RecoveryScope&) = delete;

  private:
    bool needed_;
    volatile bool armed_;
    void* savedWhere_;
    int savedArmed_;
};

// JB_runRecoverable over a callable that the caller built before the call (a lambda capturing by
// reference): true when it ran to its end. Captures by value of anything with a destructor are refused.
template <class F>
bool runRecoverable(F& body) {
    static_assert(std::is_trivially_destructible<F>::value,
                  "a guarded body must hold nothing with a destructor: capture by reference");
    return JB_runRecoverable([](void* f) { (*static_cast<F*>(f))(); }, &body) != 0;
}

}  // namespace kodex

#define JB_CHECK(cond) ((cond) ? (void)0 : ::kodex::checkFailed(#cond, __FILE__, __LINE__))

#define JB_CHECK_RETURN(cond, value)                         \
    do {                                                     \
        if (!(cond)) {                                       \
            ::kodex::checkFailed(#cond, __FILE__, __LINE__); \
            return value;                                    \
        }                                                    \
    } while (0)

// Objects with destructors declared after the macro in the same function would be skipped by a jump:
// functions that open a recovery point keep such objects out (or in a function they call).
#define KODEX_RECOVERY_POINT_IMPL(own, value) \
    ::kodex::RecoveryScope kodex_scope_(own); \
    if (kodex_scope_.needed()) {              \
        if (setjmp(kodex_scope_.env) != 0) {  \
            kodex_scope_.caught();            \
            return value;                     \
        }                                     \
        kodex_scope_.arm();                   \
    }

#define KODEX_RECOVERY_POINT(value) KODEX_RECOVERY_POINT_IMPL(false, value)
#define KODEX_OWN_RECOVERY_POINT(value) KODEX_RECOVERY_POINT_IMPL(true, value)
// For operations without a result.
#define KODEX_RECOVERY_POINT_VOID() KODEX_RECOVERY_POINT_IMPL(false, )

#endif
