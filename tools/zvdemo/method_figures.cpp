/*
 * Keeps each method's counters behind a pointer in its record and reads them back for the report.
 * Entries go through figuresOf, which installs a block when there is none. The report goes through
 * peekFigures, which only looks, so collectMethodLines skips methods without a block and creates
 * none.
 */
#include "method_figures.h"

#include <algorithm>

namespace zvdemo {

MethodFigures* figuresOf(ZVAPI_Method* method) {
    // The acquire load pairs with the release in the exchange below, so a thread that sees the
    // pointer also sees the initialized counters.
    uintptr_t held = __atomic_load_n(&method->clientData, __ATOMIC_ACQUIRE);
    if (held != 0) return reinterpret_cast<MethodFigures*>(held);
    auto* fresh = new MethodFigures();
    uintptr_t expected = 0;
    if (__atomic_compare_exchange_n(&method->clientData, &expected, reinterpret_cast<uintptr_t>(fresh), false,
                                    __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        return fresh;
    delete fresh;
    // The failed exchange has put the winner's pointer into expected, so both threads count in the
    // same block.
    return reinterpret_cast<MethodFigures*>(expected);
}

MethodFigures* peekFigures(const ZVAPI_Method* method) {
    return reinterpret_cast<MethodFigures*>(__atomic_load_n(&method->clientData, __ATOMIC_ACQUIRE));
}

std::string methodDisplayName(const ZVAPI_Method* method) {
    std::string owner =
        method->owner != nullptr && method->owner->name != nullptr ? method->owner->name : "?";
    std::replace(owner.begin(), owner.end(), '/', '.');
    return owner + "." + (method->name != nullptr ? method->name : "?") +
           (method->descriptor != nullptr ? method->descriptor : "");
}

std::vector<MethodLine> collectMethodLines() {
    std::vector<MethodLine> lines;
    UT_Lock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
    for (ZVAPI_Iterator* it = AG_GetMethods(nullptr); it != nullptr; it = AG_GetMethods(it)) {
        const auto* method = static_cast<const ZVAPI_Method*>(it->item);
        const MethodFigures* figures = peekFigures(method);
        if (figures == nullptr) continue;
        lines.push_back({methodDisplayName(method), figures->calls.load(std::memory_order_relaxed),
                         figures->inclusiveNanos.load(std::memory_order_relaxed)});
    }
    UT_UnLock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
    return lines;
}

}  // namespace zvdemo
