// The breakpoint pair that halts the program and starts it again, and the stopping and resuming of
// its threads. Both ends run under named lock 0, which is given up completely while the suspension
// is established, so that no thread waits for the lock held by a thread that waits for it.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "controller_locks.h"
#include "reader_thread.h"
#include "tick_counter.h"
#include "ut_timing.h"
#include "vm_state.h"
#include "zvtables.h"

namespace {

// -1 until first needed, then 1 when the cycle counter is usable, else 0. Written once (a racing
// first use writes the same value).
int32_t haveCycleTimer = -1;

int64_t timeStamp() {
    int32_t cycles = __atomic_load_n(&haveCycleTimer, __ATOMIC_RELAXED);
    if (cycles < 0) {
        cycles = (UT_GetSupportedTimings() & UT_TIMING_CYCLE_COUNTER) != 0 ? 1 : 0;
        __atomic_store_n(&haveCycleTimer, cycles, __ATOMIC_RELAXED);
    }
    if (cycles == 1) return readTickCounter();
    int64_t now = 0;
    UT_GetElapsedTime(&now);
    return now;
}

// While threads are stopped, one of them may hold the standard error stream's lock: the line goes out
// with one write of its own.
void reportThread(const char* format, const ZVAPI_Thread* thread) {
    char line[512];
    int length = snprintf(line, sizeof line, format, thread->name != nullptr ? thread->name : "");
    if (length <= 0) return;
    size_t size = static_cast<size_t>(length) < sizeof line ? static_cast<size_t>(length) : sizeof line - 1;
    ssize_t written = write(2, line, size);
    (void)written;
}

UT_ThreadId knownReaderThread() {
    UT_ThreadId reader = __atomic_load_n(&socketthrd, __ATOMIC_ACQUIRE);
    if (reader != 0 || AG_GetSocketValue() == nullptr) return reader;
    AG_Iterator it;
    for (bool more = threadTable->start(&it); more; more = threadTable->advance(&it)) {
        auto* thread = static_cast<AG_HashedThread*>(it.current->content);
        if (thread->known && thread->name != nullptr && strcmp(thread->name, "ZORVAK THREAD") == 0) {
            __atomic_store_n(&socketthrd, thread->nativeThread, __ATOMIC_RELEASE);
            return thread->nativeThread;
        }
    }
    return 0;
}

bool isCallerOrReader(const ZVAPI_Thread* thread, UT_ThreadId reader) {
    if (!thread->known) return false;
    return pthread_equal(thread->nativeThread, UT_CurrentThread()) ||
           (reader != 0 && pthread_equal(thread->nativeThread, reader));
}

// Every thread of the agent's table but the caller and the reader. The walk allocates nothing: it
// also runs while other threads are stopped, and one of them may hold the allocator's lock.
template <typename Action>
void forOtherThreads(UT_ThreadId reader, Action action) {
    AG_Iterator it;
    for (bool more = threadTable->start(&it); more; more = threadTable->advance(&it)) {
        ZVAPI_Thread* thread = clientPart(static_cast<AG_HashedThread*>(it.current->content));
        if (!isCallerOrReader(thread, reader)) action(thread);
    }
}

void resumeOtherThreads() {
    ZVAPI_Interface* table = AG_GetZVAPIInterface();
    if (table == nullptr || table->resumeThread == nullptr) return;
    NamedLockHold general(UT_LOCK_ZORVAK);
    forOtherThreads(knownReaderThread(), [table](ZVAPI_Thread* thread) {
        if (table->resumeThread(thread) != 1) reportThread("Can't resume Thread %s\n", thread);
    });
}

// The timing and coverage bits of the breakpoint flags, in their order: resumes first, then pauses.
void applyRecordingFlags(int32_t flags) {
    uint32_t clear = 0, set = 0;
    if (flags & CO_BREAK_RESUME_TIMING) clear |= CO_STATE_TIMING_PAUSED;
    if (flags & CO_BREAK_RESUME_COVERAGE) clear |= CO_STATE_COVERAGE_PAUSED;
    if (flags & CO_BREAK_PAUSE_TIMING) set |= CO_STATE_TIMING_PAUSED;
    if (flags & CO_BREAK_PAUSE_COVERAGE) set |= CO_STATE_COVERAGE_PAUSED;
    if (clear != 0) CO_SetStatus(0, clear);
    if (set != 0) CO_SetStatus(set, 0);
}

}  // namespace

extern "C" {

void StopThreads(void) {
    ZVAPI_Interface* table = AG_GetZVAPIInterface();
    if (table == nullptr || table->suspendThread == nullptr) return;
    NamedLockHold general(UT_LOCK_ZORVAK);
    UT_ThreadId reader = knownReaderThread();
    // With the socket and state locks held, no thread is stopped in the middle of a message or of a
    // state change, where it would block every later one.
    NamedLockHold socket(UT_LOCK_SOCKET);
    NamedLockHold state(UT_LOCK_VMSTATE);
    forOtherThreads(reader, [table](ZVAPI_Thread* thread) {
        if (table->suspendThread(thread) != 1) reportThread("Can't suspend Thread %s\n", thread);
    });
}

int32_t CO_startBreakpoint(int32_t flags) {
    NamedLockHold general(UT_LOCK_ZORVAK);
    if (stateNow() & (CO_STATE_SUSPENDED | CO_STATE_STOPPED)) return 1;
    {
        GeneralLockReleased released;
        AG_Suspend();
    }
    int64_t time = timeStamp();
    CO_SetStatus(CO_STATE_STOPPED | ((flags & CO_BREAK_EXIT) ? CO_STATE_EXITING : 0u), 0);
    if (flags & CO_BREAK_SUSPEND) StopThreads();
    AG_ProgramStopped(flags, time);
    if (flags & CO_BREAK_SUSPEND) {
        sendMessage(CO_REPLY_SUSPENDED);
        CO_SetStatus(CO_STATE_SUSPENDED, 0);
    }
    applyRecordingFlags(flags);
    return 0;
}

int32_t CO_doneBreakpoint(int32_t flags) {
    UT_Lock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
    uint32_t state = stateNow();
    if (!(state & CO_STATE_STOPPED) || ((state & CO_STATE_SUSPENDED) && flags != CO_BREAK_RESUME)) {
        UT_UnLock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
        return 0;
    }
    const bool resume = (flags & CO_BREAK_RESUME) != 0;
    CO_SetStatus(0, CO_STATE_STOPPED | (resume ? CO_STATE_SUSPENDED : 0u));
    if (resume) resumeOtherThreads();
    AG_ProgramStarted(flags, timeStamp());
    if (resume) sendMessage(CO_REPLY_RUNNING);
    UT_UnLock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
    AG_Resume();
    return 1;
}

}  // extern "C"
