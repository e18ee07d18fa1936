// Consistency checks and the recovery point. A failed check prints
//   Internal zorvak error (<condition>) at (<file>:<line>) may be caused by bad input file
// to standard error (no line end) and calls JB_error_detected(), which jumps to the caller's jump buffer
// (JB_setJumpenv) with 1; the recovery point stays armed. No check ever ends the process.
// The recovery point is one process-wide global, unguarded: the library is used from one thread at a time.
//
// How public operations of the library stay safe when the caller armed nothing:
//   * An operation that runs checked code below it starts with KODEX_RECOVERY_POINT(failureValue).
//     If the caller armed no recovery point, it arms the library's own for the operation's duration;
//     a failed check then lands back there, leaves {JB_CHECK_FAILED, condition text} in the error
//     registry, disarms, and the operation returns failureValue. If the caller armed one, it does nothing
//     and failures jump to the caller as usual. Nested operations therefore unwind to the outermost one.
//   * A leaf operation that can fail only at one point and can return at once (a stream read, a byte
//     access) uses JB_CHECK_RETURN(cond, value): armed, it jumps; not armed, it records and returns value.
//   * Inside an operation (below a recovery point) use JB_CHECK(cond) or JB_error_detected().
// longjmp skips destructors: frames between a recovery point and a check must hold no object with a
// non-trivial destructor (use pooled objects owned by the model, which are released with it later).
// The recovery point's own frame is safe for objects declared before the macro; objects with destructors
// declared after it in the same function are skipped as well, so keep those in a called function.
// KODEX_OWN_RECOVERY_POINT(value) always arms the library's own point, restoring the caller's afterwards
// (for operations that must catch failures themselves).
#ifndef KODEX_RECOVERY_POINT_H
#define KODEX_RECOVERY_POINT_H

#include <setjmp.h>
#include <stddef.h>  // NULL in check conditions

#include "kodex_export.h"

extern "C" {
KODEX_EXPORT extern void* where_go;    // the armed jump buffer (a jmp_buf*), or null
KODEX_EXPORT extern int in_isValid;    // non-zero while the recovery point is armed
KODEX_EXPORT extern jmp_buf validbuf;  // the library's own jump buffer for JB_ClassInfo::isValid()

// Arms the recovery point with env (a jmp_buf*); null disarms it and clears where_go.
KODEX_EXPORT void JB_setJumpenv(void* env);
// Jumps to the recovery point with 1. When none is armed at all (a path that forgot its recovery
// point), it records the failure in the error registry and returns, since ending the process is
// never an option inside a JVM.
KODEX_EXPORT void JB_error_detected(void);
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

// The library's own recovery point; use it only through the macros below.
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

  private:
    bool needed_;
    volatile bool armed_;
    void* savedWhere_;
    int savedArmed_;
};

}  // namespace kodex

#define JB_CHECK(cond) ((cond) ? (void)0 : ::kodex::checkFailed(#cond, __FILE__, __LINE__))

#define JB_CHECK_RETURN(cond, value)                         \
    do {                                                     \
        if (!(cond)) {                                       \
            ::kodex::checkFailed(#cond, __FILE__, __LINE__); \
            return value;                                    \
        }                                                    \
    } while (0)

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
