// Keeps C++ exceptions inside the library: an exported function whose body uses allocating
// standard types runs it through atBoundary, which turns any exception into the failure result.
#ifndef ZVUTIL_BOUNDARY_H
#define ZVUTIL_BOUNDARY_H

namespace zvutil {

template <typename Result, typename Body>
Result atBoundary(Result failure, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

}  // namespace zvutil

#endif
