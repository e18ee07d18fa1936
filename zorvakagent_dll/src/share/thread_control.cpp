/*
 * Stops or resumes one client thread, trying the VM's installed function first and the signal
 * calls of libzvutil second.
 */
#include "thread_control.h"

int32_t (*vm_suspend_thread)(ZVAPI_Thread* thread) = nullptr;
int32_t (*vm_resume_thread)(ZVAPI_Thread* thread) = nullptr;

int32_t suspendClientThread(ZVAPI_Thread* thread) {
    if (thread == nullptr) return 0;
    if (vm_suspend_thread != nullptr) {
        int32_t done = vm_suspend_thread(thread);
        // A 0 is final too: only a negative answer falls through, so a failed VM suspension is not
        // retried by signal.
        if (done >= 0) return done;
    }
    UT_MutexLock(&susp_mutex);
    int32_t stopped = UT_SuspendThread(thread->suspendHandle);
    UT_MutexUnlock(&susp_mutex);
    return stopped;
}

int32_t resumeClientThread(ZVAPI_Thread* thread) {
    if (thread == nullptr) return 0;
    if (vm_resume_thread != nullptr) {
        int32_t done = vm_resume_thread(thread);
        if (done >= 0) return done;
    }
    return UT_ResumeThread(thread->suspendHandle);
}
