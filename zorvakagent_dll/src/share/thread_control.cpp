#include "thread_control.h"

int32_t suspendClientThread(ZVAPI_Thread* thread) {
    if (thread == nullptr) return 0;
    UT_MutexLock(&susp_mutex);
    int32_t stopped = UT_SuspendThread(thread->suspendHandle);
    UT_MutexUnlock(&susp_mutex);
    return stopped;
}

int32_t resumeClientThread(ZVAPI_Thread* thread) {
    if (thread == nullptr) return 0;
    return UT_ResumeThread(thread->suspendHandle);
}
