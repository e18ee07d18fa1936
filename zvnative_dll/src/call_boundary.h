// Keeps C++ exceptions inside the library: an exported or JNI function runs its body through atBoundary,
// which turns an exception (memory running out in a standard container, say) into the failure
// answer with the last-error text set. Any thread.
#ifndef ZVNATIVE_CALL_BOUNDARY_H
#define ZVNATIVE_CALL_BOUNDARY_H

#include <stdio.h>

#include <new>

#include "ut_error.h"

namespace zvnative {

template <typename Result, typename Body>
Result atBoundary(Result failure, Body body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        snprintf(ErrorMessage, sizeof ErrorMessage, "Out of memory");
    } catch (...) {
        snprintf(ErrorMessage, sizeof ErrorMessage, "Internal error in the viewer library");
    }
    return failure;
}

template <typename Body>
void atBoundary(Body body) noexcept {
    atBoundary(0, [&] {
        body();
        return 0;
    });
}

}  // namespace zvnative

#endif
