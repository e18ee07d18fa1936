// Test support: run a library call with the recovery point armed, or read what an unarmed failure left.
#ifndef KODEX_TESTS_RECOVERY_TEST_SUPPORT_H
#define KODEX_TESTS_RECOVERY_TEST_SUPPORT_H

#include <setjmp.h>

#include <string>

#include "error_registry.h"
#include "recovery_point.h"

namespace kodex_test {

// True when a failed check jumped back to the caller's jump buffer while f ran. The lambda's frame
// holds nothing with a destructor, so the jump skips nothing.
template <class F>
bool jumpsWhenArmed(F f) {
    jmp_buf env;
    if (setjmp(env) != 0) {
        JB_setJumpenv(nullptr);
        return true;
    }
    JB_setJumpenv(&env);
    f();
    JB_setJumpenv(nullptr);
    return false;
}

// Removes every error record; returns how many there were.
inline int drainErrors() {
    int n = 0;
    while (HasError()) {
        JB_ClearLastError();
        ++n;
    }
    return n;
}

// The condition text of the newest record a failed, unarmed check left ("" when none), and removes it.
inline std::string takeFailure() {
    if (!HasError()) return "";
    errorMsg m = JB_ClearLastError();
    if (m.err != JB_CHECK_FAILED || m.msg == nullptr) return "<not a check record>";
    return m.msg;
}

}  // namespace kodex_test

#endif
