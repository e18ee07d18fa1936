// Counting semaphores private to the process, on POSIX unnamed semaphores.
#include <errno.h>
#include <semaphore.h>

#include "ut_thread.h"

void UT_SemaphoreInit(UT_Semaphore* s, int count) {
    // sem_init takes an unsigned count, so -1 would arrive as 4294967295; negative counts start at
    // 0 instead.
    sem_init(s, 0, count < 0 ? 0 : count);
}

void UT_SemaphoreDestroy(UT_Semaphore* s) {
    sem_destroy(s);
}

int UT_SemaphoreLock(UT_Semaphore* s) {
    while (sem_wait(s) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

// Returns 1 when taken, unlike UT_mutex_trylock, whose success is 0; an exhausted count gives 0 at
// once.
int UT_SemaphoreTry(UT_Semaphore* s) {
    while (sem_trywait(s) != 0) {
        if (errno != EINTR) return 0;
    }
    return 1;
}

int UT_SemaphoreUnlock(UT_Semaphore* s) {
    return sem_post(s) == 0 ? 0 : errno;
}
