// How the running VM is to be instrumented: decided by the profiler-interface adapter at load time
// (HotSpot heuristics, the IBM set-up) and read by the class-load hook and the holder set-up.
// isHotSpot and defer_instrumentation are written before any VM thread runs; kodex_safe and
// vmInitialized change later and are atomics (class loads and initialisation race on real VMs).
#ifndef ZV_VM_HEURISTICS_H
#define ZV_VM_HEURISTICS_H

#include <atomic>
#include <cstdint>

extern int32_t isHotSpot;
extern int32_t defer_instrumentation;    // hold the class-load hook back until the VM is initialised
extern std::atomic<int32_t> kodex_safe;  // 0 while early system classes must pass unchanged
extern std::atomic<int32_t> vmInitialized;

#endif
