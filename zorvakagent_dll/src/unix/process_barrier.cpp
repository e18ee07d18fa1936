// The process-wide barrier through membarrier(2): its private expedited command interrupts every CPU
// that runs a thread of this process and makes it execute a full barrier before the call returns.
#include "process_barrier.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

long membarrier(int command) {
    return syscall(__NR_membarrier, command, 0, 0);
}

}  // namespace

bool processBarrierInit() {
    long supported = membarrier(MEMBARRIER_CMD_QUERY);
    if (supported < 0 || (supported & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) return false;
    return membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
}

void processBarrier() {
    membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED);
}
