#include "suspend_signal.h"

#include <errno.h>
#include <linux/futex.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "thread_registry.h"
#include "ut_error.h"
#include "ut_thread.h"

namespace zvutil {
namespace {

// A suspender gives up when the target has not parked by then (it blocks the signal for good, say),
// rather than hold the control mutex for ever.
constexpr int kParkTimeoutSeconds = 10;

pthread_once_t installOnce = PTHREAD_ONCE_INIT;
int installError = 0;
pthread_mutex_t controlMutex = PTHREAD_MUTEX_INITIALIZER;

// Parked threads sleep on the record's futex word, not in sigsuspend: a resume or a repeated
// suspension then needs no second signal, so no signal ever nests inside a parked handler.
void bumpChanges(ThreadRecord* record) {
    __atomic_add_fetch(&record->changes, 1, __ATOMIC_SEQ_CST);
    syscall(SYS_futex, &record->changes, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// Runs with the suspension signal blocked; returns once resumed. The futex word is read before the
// state, so a change made after that read ends the wait at once and none is lost.
// Async-signal-safe: atomics, sem_post and the futex system call only.
void park(ThreadRecord* record) {
    record->parked.store(1);
    for (;;) {
        int seen = __atomic_load_n(&record->changes, __ATOMIC_SEQ_CST);
        if (record->ackPending.exchange(0) != 0) sem_post(&record->ack);
        if (record->state.load() != kWanted) break;
        syscall(SYS_futex, &record->changes, FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
    }
    record->parked.store(0);
}

void onSuspendSignal(int, siginfo_t* info, void*) {
    int savedErrno = errno;
    // Only our own queued signals carry a record; anything else sent to this number is ignored.
    if (info->si_code == SI_QUEUE && info->si_pid == getpid()) {
        auto* record = static_cast<ThreadRecord*>(info->si_value.sival_ptr);
        // Already parked (self-suspension): the park loop itself answers the request.
        if (record != nullptr && record->parked.load() == 0 && record->state.load() == kWanted) park(record);
    }
    errno = savedErrno;
}

void install() {
    struct sigaction action = {};
    action.sa_sigaction = onSuspendSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (sigaction(suspendSignal(), &action, nullptr) != 0) installError = errno;
}

bool ensureInstalled() {
    pthread_once(&installOnce, install);
    if (installError != 0) errno = installError;
    return installError == 0;
}

int fail(const char* what, pthread_t thread, int error) {
    char message[64];
    snprintf(message, sizeof message, "%s of thread %lx failed", what, (unsigned long)thread);
    errno = error;
    UT_ErrorHandler(message);
    return 0;
}

// Asks the thread to park. A thread already parked is told through its futex word; the signal
// then stays pending until it leaves the handler and parks it again if still wanted.
int send(ThreadRecord* record) {
    union sigval value;
    value.sival_ptr = record;
    int error = pthread_sigqueue(record->thread, suspendSignal(), value);
    bumpChanges(record);
    return error;
}

int parkSelf(ThreadRecord* record) {
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, suspendSignal());
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    // No control mutex here: a suspender holding it may be waiting for this very thread to park.
    // A resume that came first left a permit, which ends the suspension at once; one that comes
    // later finds kWanted and wakes the park below.
    int seen = record->state.load();
    while (!record->state.compare_exchange_weak(seen, seen == kPermit ? kRunning : kWanted)) {
    }
    if (seen != kPermit) park(record);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return 1;
}

// Waits for the target's ack. On timeout, withdraws the request unless the target took it meanwhile.
int awaitPark(ThreadRecord* record) {
    struct timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += kParkTimeoutSeconds;
    for (;;) {
        if (sem_timedwait(&record->ack, &deadline) == 0) return record->died.load() ? ESRCH : 0;
        if (errno == EINTR) continue;
        if (errno != ETIMEDOUT) return errno;
        if (record->ackPending.exchange(0) != 0) {
            int wanted = kWanted;
            record->state.compare_exchange_strong(wanted, kRunning);
            return ETIMEDOUT;
        }
        // The target answered just now: its post is on its way.
        while (sem_wait(&record->ack) != 0) {
        }
        return record->died.load() ? ESRCH : 0;
    }
}

}  // namespace

int suspendSignal() {
    return SIGRTMIN + 5;
}

void blockSuspendSignal() {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, suspendSignal());
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
}

}  // namespace zvutil

using namespace zvutil;

int UT_SuspendSelf(void) {
    pthread_t me = pthread_self();
    if (!ensureInstalled()) return fail("Suspension", me, errno);
    ThreadRecord* record = registerCurrentThread();
    if (record == nullptr) return fail("Suspension", me, ENOMEM);
    return parkSelf(record);
}

int UT_SuspendThread(UT_ThreadId thread) {
    if (pthread_equal(thread, pthread_self())) return UT_SuspendSelf();
    if (!ensureInstalled()) return fail("Suspension", thread, errno);
    pthread_mutex_lock(&controlMutex);
    lockRegistry();
    ThreadRecord* record = findLiveThread(thread);
    if (record == nullptr) {
        unlockRegistry();
        pthread_mutex_unlock(&controlMutex);
        return fail("Suspension", thread, ESRCH);
    }
    record->died.store(0);
    record->state.store(kWanted);  // also drops a stale permit: it must not undo a later suspension
    record->ackPending.store(1);
    int error = send(record);
    if (error != 0) {
        record->ackPending.store(0);
        record->state.store(kRunning);
        unlockRegistry();
        pthread_mutex_unlock(&controlMutex);
        return fail("Suspension", thread, error);
    }
    pinLocked(record);
    unlockRegistry();
    error = awaitPark(record);
    unpin(record);
    pthread_mutex_unlock(&controlMutex);
    return error == 0 ? 1 : fail("Suspension", thread, error);
}

int UT_ResumeThread(UT_ThreadId thread) {
    if (!ensureInstalled()) return fail("Resumption", thread, errno);
    pthread_mutex_lock(&controlMutex);
    lockRegistry();
    ThreadRecord* record = findLiveThread(thread);
    int error = record == nullptr ? ESRCH : 0;
    // A thread not (yet) suspended keeps the resume as a permit for its next UT_SuspendSelf, so a
    // resume racing ahead of a self-suspension is not lost.
    if (record != nullptr) {
        int seen = record->state.load();
        while (!record->state.compare_exchange_weak(seen, seen == kWanted ? kRunning : kPermit)) {
        }
        if (seen == kWanted) bumpChanges(record);
    }
    unlockRegistry();
    pthread_mutex_unlock(&controlMutex);
    return error == 0 ? 1 : fail("Resumption", thread, error);
}
