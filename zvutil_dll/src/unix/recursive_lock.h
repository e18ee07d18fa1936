// The acquire/release/wait rules shared by the named locks and the recursive mutexes. Works on any
// record with guard, released, depth, held and owner; guard protects the other four fields.
#ifndef ZVUTIL_RECURSIVE_LOCK_H
#define ZVUTIL_RECURSIVE_LOCK_H

#include <errno.h>
#include <pthread.h>

namespace zvutil {

template <typename Lock>
inline bool ownedByOther(const Lock& lock, pthread_t me) {
    return lock.held && !pthread_equal(lock.owner, me);
}

template <typename Lock>
inline void takeHeld(Lock& lock, pthread_t me, int depth) {
    lock.owner = me;
    lock.held = 1;
    lock.depth = depth;
}

template <typename Lock>
void recursiveAcquire(Lock& lock) {
    pthread_t me = pthread_self();
    pthread_mutex_lock(&lock.guard);
    while (ownedByOther(lock, me)) pthread_cond_wait(&lock.released, &lock.guard);
    takeHeld(lock, me, lock.depth + 1);
    pthread_mutex_unlock(&lock.guard);
}

// 0 when acquired (also by its owner again), EBUSY when another thread holds it.
template <typename Lock>
int recursiveTryAcquire(Lock& lock) {
    pthread_t me = pthread_self();
    pthread_mutex_lock(&lock.guard);
    if (ownedByOther(lock, me)) {
        pthread_mutex_unlock(&lock.guard);
        return EBUSY;
    }
    takeHeld(lock, me, lock.depth + 1);
    pthread_mutex_unlock(&lock.guard);
    return 0;
}

// beforeRelease runs only for the holder, just before its level is given up.
template <typename Lock, typename BeforeRelease>
void recursiveRelease(Lock& lock, BeforeRelease beforeRelease) {
    pthread_mutex_lock(&lock.guard);
    // Only the holder releases; a stray release of a free lock must not drive the depth negative.
    if (lock.held && pthread_equal(lock.owner, pthread_self())) {
        beforeRelease();
        lock.depth = lock.depth - 1;
        if (lock.depth == 0) {
            lock.held = 0;
            lock.owner = 0;
            pthread_cond_signal(&lock.released);
        }
    }
    pthread_mutex_unlock(&lock.guard);
}

template <typename Lock>
void recursiveRelease(Lock& lock) {
    recursiveRelease(lock, [] {});
}

// Gives the lock up completely while waiting on cond and takes it back at the same depth. The guard
// stays locked from the release until the wait begins, so a notifier that must take the lock first
// cannot signal in between.
template <typename Lock>
void recursiveWait(Lock& lock, pthread_cond_t* cond) {
    pthread_t me = pthread_self();
    pthread_mutex_lock(&lock.guard);
    int saved = lock.depth;
    lock.depth = 0;
    lock.held = 0;
    lock.owner = 0;
    pthread_cond_signal(&lock.released);
    pthread_cond_wait(cond, &lock.guard);
    while (lock.held) pthread_cond_wait(&lock.released, &lock.guard);
    takeHeld(lock, me, saved);
    pthread_mutex_unlock(&lock.guard);
}

}  // namespace zvutil

#endif
