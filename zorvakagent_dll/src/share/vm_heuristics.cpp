/*
 * Defines the instrumentation flags; kodex_safe starts at 1, the rest at 0.
 */
#include "vm_heuristics.h"

int32_t isHotSpot = 0;
int32_t defer_instrumentation = 0;
std::atomic<int32_t> kodex_safe{1};
std::atomic<int32_t> vmInitialized{0};
