// x86-64: the time-stamp counter.
#include "tick_counter.h"

#include <x86intrin.h>

int64_t readTickCounter() {
    return static_cast<int64_t>(__rdtsc());
}
