#include "thread_registry.h"

#include <signal.h>

#include <new>

#include "suspend_signal.h"

namespace zvutil {
namespace {

pthread_mutex_t registryMutex = PTHREAD_MUTEX_INITIALIZER;
ThreadRecord* liveThreads = nullptr;  // registryMutex

void freeRecordLocked(ThreadRecord* record) {
    sem_destroy(&record->ack);
    delete record;
}

void unregister(ThreadRecord* record) {
    // The suspension signal stays blocked from here to the thread's end: a pending suspension is
    // answered with "died" below instead of parking a thread that holds the registry mutex.
    blockSuspendSignal();
    pthread_mutex_lock(&registryMutex);
    record->alive = false;
    if (record->ackPending.exchange(0) != 0) {
        record->died.store(1);
        sem_post(&record->ack);
    }
    for (ThreadRecord** link = &liveThreads; *link != nullptr; link = &(*link)->next) {
        if (*link == record) {
            *link = record->next;
            break;
        }
    }
    if (record->pins == 0) freeRecordLocked(record);
    pthread_mutex_unlock(&registryMutex);
}

thread_local ThreadRecord* self = nullptr;  // fast path: no init guard on a trivial thread_local
thread_local bool ended = false;            // set as the thread leaves; it never joins again

struct ExitHook {
    ThreadRecord* record = nullptr;
    ~ExitHook() {
        if (record == nullptr) return;
        ended = true;
        self = nullptr;
        unregister(record);
    }
};

}  // namespace

ThreadRecord* registerCurrentThread() {
    if (self != nullptr) return self;
    if (ended) return nullptr;  // called from a later thread-exit destructor
    auto* record = new (std::nothrow) ThreadRecord;
    if (record == nullptr) return nullptr;
    record->thread = pthread_self();
    sem_init(&record->ack, 0, 0);
    static thread_local ExitHook hook;  // its destructor runs as the thread ends
    hook.record = record;
    pthread_mutex_lock(&registryMutex);
    record->next = liveThreads;
    liveThreads = record;
    pthread_mutex_unlock(&registryMutex);
    self = record;
    return record;
}

void lockRegistry() {
    pthread_mutex_lock(&registryMutex);
}
void unlockRegistry() {
    pthread_mutex_unlock(&registryMutex);
}

ThreadRecord* findLiveThread(pthread_t thread) {
    for (ThreadRecord* r = liveThreads; r != nullptr; r = r->next) {
        if (r->alive && pthread_equal(r->thread, thread)) return r;
    }
    return nullptr;
}

void pinLocked(ThreadRecord* record) {
    ++record->pins;
}

void unpin(ThreadRecord* record) {
    pthread_mutex_lock(&registryMutex);
    if (--record->pins == 0 && !record->alive) freeRecordLocked(record);
    pthread_mutex_unlock(&registryMutex);
}

}  // namespace zvutil
