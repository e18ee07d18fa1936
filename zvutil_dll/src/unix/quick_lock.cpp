// Quick locks: a 32-bit handle in caller memory, bound on first use to a pooled plain mutex and
// taken by spinning before blocking. Handles and pools are never released.
// assignMutex guards nextHandle and the creation of pools. The pool table has a slot for every pool
// an int32 handle can reach, so lock-free readers never see it move; a pool pointer is published
// before any handle that lives in it.
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>

#include "ut_error.h"
#include "ut_thread.h"

namespace {

constexpr int32_t kPoolSize = 8192;
constexpr int32_t kPoolSlots = (INT32_MAX / kPoolSize) + 1;
constexpr int kSpinAttempts = 1000;

pthread_mutex_t assignMutex = PTHREAD_MUTEX_INITIALIZER;
int32_t nextHandle = 1;              // assignMutex
pthread_mutex_t* pools[kPoolSlots];  // written under assignMutex, read atomically without it

pthread_mutex_t* newPool() {
    auto* pool = static_cast<pthread_mutex_t*>(calloc(kPoolSize, sizeof(pthread_mutex_t)));
    if (pool == nullptr) MallocFailed(__FILE__, __LINE__);
    for (int32_t i = 0; i < kPoolSize; ++i) pthread_mutex_init(&pool[i], nullptr);
    return pool;
}

int32_t bind(int32_t* handle) {
    pthread_mutex_lock(&assignMutex);
    int32_t h = __atomic_load_n(handle, __ATOMIC_ACQUIRE);
    if (h == 0) {
        if (nextHandle == INT32_MAX) {
            // Every number is taken; there is nothing sound to hand out.
            pthread_mutex_unlock(&assignMutex);
            MallocFailed(__FILE__, __LINE__);
        }
        h = nextHandle++;
        int32_t poolIndex = h / kPoolSize;
        if (__atomic_load_n(&pools[poolIndex], __ATOMIC_ACQUIRE) == nullptr) {
            __atomic_store_n(&pools[poolIndex], newPool(), __ATOMIC_RELEASE);
        }
        __atomic_store_n(handle, h, __ATOMIC_RELEASE);
    }
    pthread_mutex_unlock(&assignMutex);
    return h;
}

// Null for a handle this library never gave out (garbage in the caller's memory).
pthread_mutex_t* mutexOf(int32_t h) {
    if (h <= 0) return nullptr;
    pthread_mutex_t* pool = __atomic_load_n(&pools[h / kPoolSize], __ATOMIC_ACQUIRE);
    return pool == nullptr ? nullptr : &pool[h % kPoolSize];
}

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// glibc's lock word: 0 while the mutex is free. Read without locking so a busy mutex costs no
// atomic write per attempt.
inline bool looksFree(pthread_mutex_t* m) {
    return __atomic_load_n(&m->__data.__lock, __ATOMIC_RELAXED) == 0;
}

}  // namespace

int UT_quicklock(int32_t* handle) {
    int32_t h = __atomic_load_n(handle, __ATOMIC_ACQUIRE);
    if (h == 0) h = bind(handle);
    pthread_mutex_t* m = mutexOf(h);
    if (m == nullptr) return 0;
    for (int attempt = 0; attempt < kSpinAttempts; ++attempt) {
        if (looksFree(m) && pthread_mutex_trylock(m) == 0) return 1;
        cpuRelax();
    }
    pthread_mutex_lock(m);
    return 1;
}

int UT_quickunlock(int32_t* handle) {
    pthread_mutex_t* m = mutexOf(__atomic_load_n(handle, __ATOMIC_ACQUIRE));
    if (m == nullptr) return 0;
    pthread_mutex_unlock(m);
    return 1;
}
