/* Threads and locks of libzvutil: five named recursive locks, recursive mutexes with conditions,
   semaphores, quick locks, thread control with suspension, one thread-local slot and the
   thread-to-LWP table. Built on POSIX threads; every function may be called from any thread. */
#ifndef UT_THREAD_H
#define UT_THREAD_H

#include <pthread.h>
#include <semaphore.h>
#include <stdint.h>

#include "zvutil_export.h"

ZVUTIL_BEGIN_DECLS

/* A thread identifier is the thread's pthread_t. */
typedef pthread_t UT_ThreadId;

/* Indices of the named locks. */
enum {
    UT_LOCK_ZORVAK = 0,  /* "Zorvak Lock" */
    UT_LOCK_OBJECT = 1,  /* "Zorvak Object Lock" */
    UT_LOCK_SOCKET = 2,  /* "Zorvak Socket Lock" */
    UT_LOCK_VMSTATE = 3, /* "Zorvak VMState Lock" */
    UT_LOCK_THREAD = 4,  /* "Zorvak Thread Lock" */
    UT_NAMED_LOCK_COUNT = 5
};

/* One named lock. guard protects released, depth, held and owner; lockCount is touched only by the
   holder (after acquiring, before releasing) and read without locking by UT_Locked. */
typedef struct UT_CritSection {
    const char* name;
    int32_t initialised;
    pthread_mutex_t guard;
    pthread_cond_t released;
    int32_t depth;
    int32_t held;
    UT_ThreadId owner;
    int32_t lockCount;
} UT_CritSection;

ZVUTIL_EXPORT extern UT_CritSection CritSection[UT_NAMED_LOCK_COUNT];

/* Recursive mutex in caller memory; guard protects the other fields. */
typedef struct UT_RecursiveMutex {
    pthread_mutex_t guard;
    pthread_cond_t released;
    int32_t depth;
    int32_t held;
    UT_ThreadId owner;
} UT_RecursiveMutex;

typedef pthread_cond_t UT_Condition;
typedef sem_t UT_Semaphore;

/* Named locks; file and line name the call site and do not affect locking. */
ZVUTIL_EXPORT void UT_Lock(const char* file, int line, int index);
ZVUTIL_EXPORT void UT_UnLock(const char* file, int line, int index);
ZVUTIL_EXPORT int32_t UT_Locked(int index);

/* Recursive mutexes and conditions. */
ZVUTIL_EXPORT void UT_MutexInit(UT_RecursiveMutex* m);
ZVUTIL_EXPORT void UT_MutexDestroy(UT_RecursiveMutex* m);
ZVUTIL_EXPORT void UT_MutexLock(UT_RecursiveMutex* m);
ZVUTIL_EXPORT void UT_MutexUnlock(UT_RecursiveMutex* m);
ZVUTIL_EXPORT int thread_recursive_mutex_init(UT_RecursiveMutex* m);
ZVUTIL_EXPORT int thread_recursive_mutex_destroy(UT_RecursiveMutex* m);
ZVUTIL_EXPORT int thread_recursive_mutex_lock(UT_RecursiveMutex* m);
ZVUTIL_EXPORT int thread_recursive_mutex_unlock(UT_RecursiveMutex* m);
/* 0 when acquired (also when already held by the caller), EBUSY (16) when another thread holds it. */
ZVUTIL_EXPORT int UT_mutex_trylock(UT_RecursiveMutex* m);
ZVUTIL_EXPORT void UT_CondInit(UT_Condition* c);
ZVUTIL_EXPORT void UT_CondDestroy(UT_Condition* c);
/* Waits with m held at any depth; returns with m held again at the same depth. */
ZVUTIL_EXPORT void UT_CondWait(UT_Condition* c, UT_RecursiveMutex* m);
ZVUTIL_EXPORT void UT_CondNotify(UT_Condition* c);
ZVUTIL_EXPORT void UT_CondNotifyAll(UT_Condition* c);

/* Counting semaphores private to the process. Lock and Unlock return 0 or the system's error number. */
ZVUTIL_EXPORT void UT_SemaphoreInit(UT_Semaphore* s, int count);
ZVUTIL_EXPORT void UT_SemaphoreDestroy(UT_Semaphore* s);
ZVUTIL_EXPORT int UT_SemaphoreLock(UT_Semaphore* s);
ZVUTIL_EXPORT int UT_SemaphoreTry(UT_Semaphore* s); /* 1 when decremented, 0 when it would wait */
ZVUTIL_EXPORT int UT_SemaphoreUnlock(UT_Semaphore* s);

/* Quick locks: a handle in caller memory, 0 until first use; not re-entrant. Both return 1 (0 for a
   handle value this library never gave out). */
ZVUTIL_EXPORT int UT_quicklock(int32_t* handle);
ZVUTIL_EXPORT int UT_quickunlock(int32_t* handle);

/* Threads. */
typedef void (*UT_ThreadFunction)(void* arg);
ZVUTIL_EXPORT int UT_StartThread(UT_ThreadFunction fn); /* 1 started, 0 failed */
ZVUTIL_EXPORT void UT_StopThread(void);
ZVUTIL_EXPORT UT_ThreadId UT_CurrentThread(void);
/* 1 once the target has stopped; 0 with "Suspension of thread %x failed" in the last-error text.
   Only threads the library has seen can be suspended: those started by UT_StartThread and those that
   called UT_CurrentThread, UT_SuspendSelf, UT_SetThreadLocalStorage or UT_PlatformThreadInit; an
   unknown or ended thread fails (it is never signalled). A target that does not park within 10 s
   fails too. */
ZVUTIL_EXPORT int UT_SuspendThread(UT_ThreadId thread);
/* 1 once resumed; 0 with the same message. */
ZVUTIL_EXPORT int UT_SuspendSelf(void);
/* 1; 0 with "Resumption of thread %x failed". A resume of a thread that is not suspended is kept
   for that thread's next UT_SuspendSelf, so a resume racing ahead of a self-suspension is not lost. */
ZVUTIL_EXPORT int UT_ResumeThread(UT_ThreadId thread);

/* The thread-local slot: one pointer per thread, null until stored. */
ZVUTIL_EXPORT void UT_SetThreadLocalStorage(void* value);
ZVUTIL_EXPORT void* UT_GetThreadLocalStorage(void);

/* Thread-to-LWP table: 1023 chains, guarded by thread_data_mutex; nodes are never removed. */
#define UT_THREAD_LWP_BUCKETS 1023
typedef struct UT_ThreadLwpNode {
    UT_ThreadId thread;
    int32_t lwp;
    struct UT_ThreadLwpNode* next;
} UT_ThreadLwpNode;
typedef struct UT_ThreadLwpTable {
    UT_ThreadLwpNode* buckets[UT_THREAD_LWP_BUCKETS];
} UT_ThreadLwpTable;

ZVUTIL_EXPORT extern pthread_mutex_t thread_data_mutex;
ZVUTIL_EXPORT extern UT_ThreadLwpTable* thread_data;

ZVUTIL_EXPORT void UT_PlatformThreadInit(void);
ZVUTIL_EXPORT int32_t getThreadLWPid(UT_ThreadId thread); /* -1 when never recorded */

ZVUTIL_END_DECLS

#endif
