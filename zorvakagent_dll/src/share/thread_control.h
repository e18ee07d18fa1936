// Suspension and resumption of one client-visible thread (slots 6 and 7 of the client interface
// table, for both VMs). A thread the running VM knows is stopped by the VM itself, through the functions
// its adapter installs: a Java thread parked by a signal while it may be running Java code would stall
// the VM's next safepoint. Any other thread (and every thread when no VM is there) is stopped by the
// signal form of libzvutil, while holding susp_mutex so that the target is never stopped inside it.
#ifndef ZV_THREAD_CONTROL_H
#define ZV_THREAD_CONTROL_H

#include "zvapi.h"

int32_t suspendClientThread(ZVAPI_Thread* thread);  // 1 stopped, 0 failed (last-error text set)
int32_t resumeClientThread(ZVAPI_Thread* thread);   // 1 resumed, 0 failed

// Installed once by the VM adapter before any thread runs. Each answers 1 when done, 0 when the VM
// failed (last-error text set), and -1 when the VM does not know the thread.
extern int32_t (*vm_suspend_thread)(ZVAPI_Thread* thread);
extern int32_t (*vm_resume_thread)(ZVAPI_Thread* thread);

#endif
