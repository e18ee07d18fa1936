// Suspension and resumption of one client-visible thread (slots 6 and 7 of the client interface
// table, for both VMs). Suspension holds susp_mutex so the target is never stopped inside it.
#ifndef ZV_THREAD_CONTROL_H
#define ZV_THREAD_CONTROL_H

#include "zvapi.h"

int32_t suspendClientThread(ZVAPI_Thread* thread);  // 1 stopped, 0 failed (last-error text set)
int32_t resumeClientThread(ZVAPI_Thread* thread);   // 1 resumed, 0 failed

#endif
