// Recursive mutexes in caller memory, their conditions, and the thread_recursive_mutex_* spelling of
// the same operations. How the lock word and the waits work is in recursive_lock.h.
#include <pthread.h>

#include "recursive_lock.h"
#include "ut_thread.h"

namespace zvutil {

// Starts false by static initialisation, so locks taken in earlier constructors already read a
// valid value.
bool threadPointerIsSelf = false;

namespace {

struct ThreadPointerCheck {
    ThreadPointerCheck() {
        bool same = reinterpret_cast<pthread_t>(__builtin_thread_pointer()) == pthread_self();
        // Relaxed order is enough: either value yields the same identity, so a thread that still
        // reads false only takes the slower path.
        __atomic_store_n(&threadPointerIsSelf, same, __ATOMIC_RELAXED);
    }
} threadPointerCheck;

}  // namespace
}  // namespace zvutil

void UT_MutexInit(UT_RecursiveMutex* m) {
    pthread_mutex_init(&m->guard, nullptr);
    pthread_cond_init(&m->released, nullptr);
    m->depth = 0;
    m->held = 0;
    m->owner = 0;
}

// No thread may still be inside a lock, unlock or wait on m: an unlock that saw a waiter uses
// guard and released after the word is already free.
void UT_MutexDestroy(UT_RecursiveMutex* m) {
    pthread_cond_destroy(&m->released);
    pthread_mutex_destroy(&m->guard);
}

void UT_MutexLock(UT_RecursiveMutex* m) {
    zvutil::recursiveAcquire(*m);
}
void UT_MutexUnlock(UT_RecursiveMutex* m) {
    zvutil::recursiveRelease(*m);
}
int UT_mutex_trylock(UT_RecursiveMutex* m) {
    return zvutil::recursiveTryAcquire(*m);
}

int thread_recursive_mutex_init(UT_RecursiveMutex* m) {
    UT_MutexInit(m);
    return 0;
}

int thread_recursive_mutex_destroy(UT_RecursiveMutex* m) {
    UT_MutexDestroy(m);
    return 0;
}

int thread_recursive_mutex_lock(UT_RecursiveMutex* m) {
    UT_MutexLock(m);
    return 0;
}

// Returns 0 even to a caller that does not hold m, whose release is ignored.
int thread_recursive_mutex_unlock(UT_RecursiveMutex* m) {
    UT_MutexUnlock(m);
    return 0;
}

void UT_CondInit(UT_Condition* c) {
    pthread_cond_init(c, nullptr);
}
void UT_CondDestroy(UT_Condition* c) {
    pthread_cond_destroy(c);
}
// For a caller three levels deep, saved is 3 and depth drops to 0 during the wait; on return depth
// is 3 again.
void UT_CondWait(UT_Condition* c, UT_RecursiveMutex* m) {
    zvutil::recursiveWait(*m, c);
}
// Takes no mutex itself: unless the state is changed under the waiter's mutex, the signal can fall
// between its test and its wait and be lost.
void UT_CondNotify(UT_Condition* c) {
    pthread_cond_signal(c);
}
void UT_CondNotifyAll(UT_Condition* c) {
    pthread_cond_broadcast(c);
}
