// Test support: run a library call under a recovery point and see whether a check failed, or read what an
// unarmed failure left in the registry.
#ifndef KODEX_TESTS_RECOVERY_TEST_SUPPORT_H
#define KODEX_TESTS_RECOVERY_TEST_SUPPORT_H

#include <string>

#include "error_registry.h"
#include "recovery_point.h"

namespace kodex_test {

// True when a failed check ended f early. f runs under a recovery point of its own (the library's
// RecoveryScope, through JB_runRecoverable), so a failure jumps as it would for any caller that armed
// one; the record it leaves is removed again. f must hold nothing with a destructor: build models,
// strings and containers before the call and capture them by reference.
template <class F>
bool failsCheck(F&& f) {
    auto& body = f;
    if (kodex::runRecoverable(body)) return false;
    if (HasError()) JB_ClearLastError();
    return true;
}

// The failed condition's text, or "" when f ran to its end; the record is removed.
template <class F>
std::string failedCondition(F&& f) {
    auto& body = f;
    if (kodex::runRecoverable(body)) return "";
    if (!HasError()) return "<no record>";
    errorMsg m = JB_ClearLastError();
    return m.msg != nullptr ? m.msg : "<no text>";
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
