// The acquire/release/wait rules shared by the named locks and the recursive mutexes. Works on any
// record with guard, released, depth, held and owner.
// held is the lock word, taken and given with one atomic instruction each when nobody else wants the
// lock, so an uncontended acquire and release cost what a plain mutex pair does, with no library call:
//   0 free; 1 held; 2 held, and a thread may wait on released;
//   3 free, but a thread entering a condition wait still holds guard: take it only under guard.
// Every wait is a pthread wait under guard (waiters of the lock on released, waiters of a condition on
// the condition), so a signal sent to a waiting thread reaches it as in any blocking call.
// owner is written only by the holder and read by anyone, atomically: a thread reading owner sees its
// own identity only while it holds the lock. depth is the holder's alone.
#ifndef ZVUTIL_RECURSIVE_LOCK_H
#define ZVUTIL_RECURSIVE_LOCK_H

#include <errno.h>
#include <pthread.h>
#include <stdint.h>

namespace zvutil {

// On glibc for x86-64 a thread's identifier is its control block, which the thread pointer addresses:
// reading the pointer spares a library call per acquire and per release. Checked once at load; until
// then, and wherever the two differ, pthread_self answers.
extern bool threadPointerIsSelf;

inline pthread_t currentThread() {
    if (__atomic_load_n(&threadPointerIsSelf, __ATOMIC_RELAXED))
        return reinterpret_cast<pthread_t>(__builtin_thread_pointer());
    return pthread_self();
}

template <typename Lock>
inline bool heldByMe(const Lock& lock, pthread_t me) {
    return __atomic_load_n(&lock.held, __ATOMIC_RELAXED) != 0 &&
           pthread_equal(__atomic_load_n(&lock.owner, __ATOMIC_RELAXED), me);
}

// With guard held: the word to held (marked as waited on), waiting on released while it is held.
template <typename Lock>
void takeWordUnderGuard(Lock& lock) {
    int32_t seen = __atomic_exchange_n(&lock.held, 2, __ATOMIC_ACQUIRE);
    while (seen == 1 || seen == 2) {
        pthread_cond_wait(&lock.released, &lock.guard);
        seen = __atomic_exchange_n(&lock.held, 2, __ATOMIC_ACQUIRE);
    }
}

template <typename Lock>
void takeWord(Lock& lock) {
    int32_t seen = 0;
    if (__atomic_compare_exchange_n(&lock.held, &seen, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) return;
    pthread_mutex_lock(&lock.guard);
    takeWordUnderGuard(lock);
    pthread_mutex_unlock(&lock.guard);
}

// A waiter marked the word: it is woken under guard, which it holds until it waits, so the wake-up
// cannot come between its look at the word and its wait.
template <typename Lock>
void giveWord(Lock& lock) {
    if (__atomic_exchange_n(&lock.held, 0, __ATOMIC_RELEASE) != 2) return;
    pthread_mutex_lock(&lock.guard);
    pthread_cond_signal(&lock.released);
    pthread_mutex_unlock(&lock.guard);
}

// With the word just taken.
template <typename Lock>
inline void becomeHolder(Lock& lock, pthread_t me, int depth) {
    lock.depth = depth;
    __atomic_store_n(&lock.owner, me, __ATOMIC_RELAXED);
}

// Before the word is given up.
template <typename Lock>
inline void stopHolding(Lock& lock) {
    lock.depth = 0;
    __atomic_store_n(&lock.owner, pthread_t{}, __ATOMIC_RELAXED);
}

template <typename Lock>
void recursiveAcquire(Lock& lock) {
    pthread_t me = currentThread();
    if (heldByMe(lock, me)) {
        ++lock.depth;
        return;
    }
    takeWord(lock);
    becomeHolder(lock, me, 1);
}

// 0 when acquired (also by its owner again), EBUSY when another thread holds it.
template <typename Lock>
int recursiveTryAcquire(Lock& lock) {
    pthread_t me = currentThread();
    if (heldByMe(lock, me)) {
        ++lock.depth;
        return 0;
    }
    int32_t seen = 0;
    bool taken = __atomic_compare_exchange_n(&lock.held, &seen, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED);
    if (!taken && seen == 3) {  // free, but to be taken under guard; waiters may remain: mark them
        pthread_mutex_lock(&lock.guard);
        seen = 3;
        taken = __atomic_compare_exchange_n(&lock.held, &seen, 2, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED);
        pthread_mutex_unlock(&lock.guard);
    }
    if (!taken) return EBUSY;
    becomeHolder(lock, me, 1);
    return 0;
}

// beforeRelease runs only for the holder, just before its level is given up. A stray release by a
// thread that does not hold the lock changes nothing.
template <typename Lock, typename BeforeRelease>
void recursiveRelease(Lock& lock, BeforeRelease beforeRelease) {
    if (!heldByMe(lock, currentThread())) return;
    beforeRelease();
    if (--lock.depth > 0) return;
    stopHolding(lock);
    giveWord(lock);
}

template <typename Lock>
void recursiveRelease(Lock& lock) {
    recursiveRelease(lock, [] {});
}

// Gives the lock up completely while waiting on cond and takes it back at the same depth. guard is held
// from the release until the wait begins, and the word says "take me under guard" meanwhile, so a
// notifier, which must take the lock first, cannot notify in between. Wake-ups may be spurious.
// A caller that does not hold the lock waits without taking it, and returns without it, as it came.
template <typename Lock>
void recursiveWait(Lock& lock, pthread_cond_t* cond) {
    pthread_t me = currentThread();
    int saved = heldByMe(lock, me) ? lock.depth : 0;
    pthread_mutex_lock(&lock.guard);
    if (saved > 0) {
        stopHolding(lock);
        if (__atomic_exchange_n(&lock.held, 3, __ATOMIC_RELEASE) == 2) pthread_cond_signal(&lock.released);
    }
    pthread_cond_wait(cond, &lock.guard);
    if (saved > 0) {
        takeWordUnderGuard(lock);
        becomeHolder(lock, me, saved);
    }
    pthread_mutex_unlock(&lock.guard);
}

}  // namespace zvutil

#endif
