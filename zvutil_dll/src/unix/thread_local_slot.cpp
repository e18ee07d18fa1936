// The one thread-local slot. keyMutex guards the key's creation; keyReady publishes it to readers
// that take no lock.
#include <pthread.h>

#include "thread_registry.h"
#include "ut_thread.h"

namespace {

pthread_mutex_t keyMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_key_t slotKey;
int keyReady = 0;  // 1 once slotKey exists; set under keyMutex, read atomically

bool ensureKey() {
    if (__atomic_load_n(&keyReady, __ATOMIC_ACQUIRE)) return true;
    pthread_mutex_lock(&keyMutex);
    if (!keyReady && pthread_key_create(&slotKey, nullptr) == 0) {
        __atomic_store_n(&keyReady, 1, __ATOMIC_RELEASE);
    }
    pthread_mutex_unlock(&keyMutex);
    return keyReady;
}

}  // namespace

void UT_SetThreadLocalStorage(void* value) {
    zvutil::registerCurrentThread();
    if (ensureKey()) pthread_setspecific(slotKey, value);
}

void* UT_GetThreadLocalStorage(void) {
    if (!__atomic_load_n(&keyReady, __ATOMIC_ACQUIRE)) return nullptr;
    return pthread_getspecific(slotKey);
}
