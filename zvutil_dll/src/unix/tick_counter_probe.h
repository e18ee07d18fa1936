// The real platform of the cycle-counter check: sysfs processor queries, binding through
// sched_setaffinity (the thread's own mask is put back afterwards), and a time-stamp counter read
// whose trap (SIGSEGV when the kernel forbids user-mode reads) jumps back to beforeGetTicks. The trap
// handler is process-wide while installed, so one probe runs at a time; faults of other threads or
// outside the read go on to the handler that was there before.
#ifndef ZVUTIL_TICK_COUNTER_PROBE_H
#define ZVUTIL_TICK_COUNTER_PROBE_H

#include <sched.h>
#include <signal.h>
#include <stdint.h>

#include "tick_counter_check.h"

namespace zvutil {

class TickCounterProbe : public TickCheckPlatform {
  public:
    TickCounterProbe();
    bool installTrap() override;
    bool restoreTrap() override;
    int onlineProcessors() override;
    int processorLimit() override;
    ProcessorState query(int id, int* error) override;
    int bind(int id) override;
    int unbind() override;
    bool readCounter() override;

  private:
    cpu_set_t allowed_;
    bool haveAllowed_;
    struct sigaction previous_;
};

// The raw counter; only to be called once the check found it readable.
uint64_t readCycleCounter();

}  // namespace zvutil

#endif
