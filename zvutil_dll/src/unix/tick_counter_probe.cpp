/*
 * Tries the time-stamp counter on chosen processors and turns a trapped read into a plain false.
 * installTrap comes before readCounter and restoreTrap after it. The jump buffer, trapThread and
 * previousAction are globals because a signal handler receives no object. The affinity mask taken
 * at construction both limits the processor queries and is what unbind puts back.
 */
#include "tick_counter_probe.h"

#include <errno.h>
#include <setjmp.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <x86intrin.h>

#include "processor_info.h"
#include "ut_timing.h"

sigjmp_buf beforeGetTicks;

namespace zvutil {
namespace {

// The thread whose read may trap, while it reads; 0 otherwise. Read by the handler.
volatile sig_atomic_t trapThread = 0;
struct sigaction* previousAction = nullptr;

void onTrap(int signal, siginfo_t* info, void* context) {
    if (trapThread != 0 && trapThread == (sig_atomic_t)syscall(SYS_gettid)) siglongjmp(beforeGetTicks, 1);
    // Not ours: hand the fault to whoever had it before; returning re-runs the faulting instruction.
    if (previousAction == nullptr) return;
    // The flag tells which of the two handler forms was installed; they may share storage, so only
    // the matching one is read.
    if (previousAction->sa_flags & SA_SIGINFO) {
        if (previousAction->sa_sigaction != nullptr) {
            previousAction->sa_sigaction(signal, info, context);
            return;
        }
    } else if (previousAction->sa_handler != SIG_DFL && previousAction->sa_handler != SIG_IGN) {
        previousAction->sa_handler(signal);
        return;
    }
    // A default or ignored disposition cannot be called, so it is reinstated and takes effect when
    // the instruction faults again.
    sigaction(signal, previousAction, nullptr);
}

}  // namespace

TickCounterProbe::TickCounterProbe() : previous_() {
    haveAllowed_ = sched_getaffinity(0, sizeof allowed_, &allowed_) == 0;
    // With the mask unreadable, each id below kProcessorLimit counts as allowed.
    if (!haveAllowed_) {
        CPU_ZERO(&allowed_);
        for (int id = 0; id < kProcessorLimit; ++id) CPU_SET(id, &allowed_);
    }
}

bool TickCounterProbe::installTrap() {
    struct sigaction action = {};
    action.sa_sigaction = onTrap;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    // Set before the handler goes live, because onTrap merely returns on null and a foreign fault
    // would then repeat.
    previousAction = &previous_;
    if (sigaction(SIGSEGV, &action, &previous_) == 0) return true;
    previousAction = nullptr;
    return false;
}

bool TickCounterProbe::restoreTrap() {
    if (previousAction == nullptr) return true;
    previousAction = nullptr;
    return sigaction(SIGSEGV, &previous_, nullptr) == 0;
}

int TickCounterProbe::onlineProcessors() {
    return countUsableProcessors(allowed_);
}

int TickCounterProbe::processorLimit() {
    return kProcessorLimit;
}

ProcessorState TickCounterProbe::query(int id, int* error) {
    return queryProcessor(id, allowed_, error);
}

int TickCounterProbe::bind(int id) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(id, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0 ? 0 : errno;
}

int TickCounterProbe::unbind() {
    return sched_setaffinity(0, sizeof allowed_, &allowed_) == 0 ? 0 : errno;
}

// Nothing with a destructor lives here: the trap jumps straight back into this frame.
bool TickCounterProbe::readCounter() {
    trapThread = (sig_atomic_t)syscall(SYS_gettid);
    // The 1 saves the signal mask. SIGSEGV is blocked while onTrap runs, and the jump out must
    // unblock it or the next trapped read would kill the process.
    if (sigsetjmp(beforeGetTicks, 1) != 0) {
        trapThread = 0;
        return false;
    }
    // Volatile keeps the otherwise unused result, and with it the read, from being optimised away.
    volatile uint64_t value = __rdtsc();
    (void)value;
    trapThread = 0;
    return true;
}

uint64_t readCycleCounter() {
    return __rdtsc();
}

}  // namespace zvutil
