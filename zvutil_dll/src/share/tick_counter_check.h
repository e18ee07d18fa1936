// The cycle-counter check: is the counter readable from user mode on every processor this process
// may run on? The algorithm is shared by libzvutil and zv_checktick (which compiles its own copy);
// the platform (processor queries, binding, the trapped read) comes in through TickCheckPlatform so
// that every outcome can be driven in a test. Not thread-safe: one check at a time per platform.
#ifndef ZVUTIL_TICK_COUNTER_CHECK_H
#define ZVUTIL_TICK_COUNTER_CHECK_H

#include <stdio.h>

namespace zvutil {

enum class ProcessorState { kMissing, kOffline, kOnline, kError };

class TickCheckPlatform {
  public:
    virtual ~TickCheckPlatform() = default;
    // Installs the trap handler for a forbidden counter read; false (errno set) on failure.
    virtual bool installTrap() = 0;
    virtual bool restoreTrap() = 0;
    virtual int onlineProcessors() = 0;
    // Processor identifiers run from 0 to this limit less one.
    virtual int processorLimit() = 0;
    // kError leaves the system's error number in *error.
    virtual ProcessorState query(int id, int* error) = 0;
    // Moves the calling thread onto processor id; 0 or the error number.
    virtual int bind(int id) = 0;
    virtual int unbind() = 0;
    // Reads the counter on the current processor; false when the read trapped.
    virtual bool readCounter() = 0;
};

// Runs the check, printing its failures to messages; true when the counter is readable on every
// processor that was tried.
bool runTickCounterCheck(TickCheckPlatform& platform, FILE* messages);

}  // namespace zvutil

#endif
