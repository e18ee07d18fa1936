// The threads this library has seen, so that suspension only ever signals a live thread (signalling
// an ended pthread_t is undefined). A thread joins on its first call of UT_CurrentThread,
// UT_SuspendSelf, UT_SetThreadLocalStorage or UT_PlatformThreadInit, or when UT_StartThread starts it;
// it leaves from a thread-local destructor as it ends. The registry mutex guards the list, alive and
// pins; the suspension fields are atomics shared with the signal handler.
#ifndef ZVUTIL_THREAD_REGISTRY_H
#define ZVUTIL_THREAD_REGISTRY_H

#include <pthread.h>
#include <semaphore.h>

#include <atomic>

namespace zvutil {

// Suspension states. One word, changed only by compare-and-swap, so a resume and a self-suspension
// racing each other always agree on who came first.
enum : int {
    kRunning = 0,
    kWanted = 1,  // the thread is to park, or is parked
    kPermit = 2,  // a resume came while the thread was running; its next self-suspension ends at once
};

struct ThreadRecord {
    pthread_t thread;
    bool alive = true;  // registry mutex
    int pins = 0;       // registry mutex: suspenders still reading the record; it outlives its thread
    std::atomic<int> state{kRunning};  // kRunning, kWanted (to stay parked) or kPermit
    std::atomic<int> ackPending{0};    // 1 while a suspender waits on ack for the thread to park
    std::atomic<int> parked{0};        // written only by the thread itself
    std::atomic<int> died{0};          // set with the ack when the thread ended instead of parking
    int changes = 0;                   // futex word: bumped (atomically) after every change above
    sem_t ack;
    ThreadRecord* next = nullptr;
};

// The calling thread's record, registering it first; null only when memory ran out.
ThreadRecord* registerCurrentThread();

// Look-up with the registry mutex held, so the record cannot leave meanwhile.
void lockRegistry();
void unlockRegistry();
ThreadRecord* findLiveThread(pthread_t thread);  // registry locked; null when unknown or ended
void pinLocked(ThreadRecord* record);            // registry locked
void unpin(ThreadRecord* record);                // takes the registry mutex; may free the record

}  // namespace zvutil

#endif
