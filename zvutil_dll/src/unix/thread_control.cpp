// Starting and ending threads and the current thread's identifier. Threads started here are
// detached (nothing joins them) and registered before their function runs, so they can be suspended.
#include <pthread.h>

#include "thread_registry.h"
#include "ut_thread.h"

namespace {

void* runThread(void* fn) {
    zvutil::registerCurrentThread();
    reinterpret_cast<UT_ThreadFunction>(fn)(nullptr);
    return nullptr;
}

}  // namespace

int UT_StartThread(UT_ThreadFunction fn) {
    if (fn == nullptr) return 0;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, runThread, reinterpret_cast<void*>(fn)) != 0) return 0;
    pthread_detach(thread);
    return 1;
}

void UT_StopThread(void) {
    pthread_exit(nullptr);
}

UT_ThreadId UT_CurrentThread(void) {
    zvutil::registerCurrentThread();
    return pthread_self();
}
