// What the system tells about its processors: which identifiers exist, which are online and may run
// this process, and their nominal clock. Reads /sys/devices/system/cpu and /proc/cpuinfo, falling
// back to the process's affinity mask where /sys is not mounted. Thread-safe (no state).
#ifndef ZVUTIL_PROCESSOR_INFO_H
#define ZVUTIL_PROCESSOR_INFO_H

#include <sched.h>
#include <stdint.h>

#include "tick_counter_check.h"

namespace zvutil {

// Processor identifiers run from 0 to this less one.
constexpr int kProcessorLimit = CPU_SETSIZE;

// The processors that are online and in allowed (the process's affinity mask).
int countUsableProcessors(const cpu_set_t& allowed);
// kOnline only for a processor that is online and in allowed.
ProcessorState queryProcessor(int id, const cpu_set_t& allowed, int* error);
// The processor's nominal clock in kHz (0 when it reports none); false with *error when its
// information cannot be read for another reason than its absence, *missing when it does not exist.
bool nominalClockKhz(int id, uint64_t* khz, bool* missing, int* error);

}  // namespace zvutil

#endif
