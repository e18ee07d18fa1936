// The entries the instrumented classic VM calls, and the adapter's shared state. The VM calls them
// on its own threads; table work runs under named lock 0, never across a delivery to the clients.
#ifndef ZV_CLASSIC_ADAPTER_H
#define ZV_CLASSIC_ADAPTER_H

#include "classic_vm.h"

// The VM's service table; null until AG11_Initialize.
extern ClassicVMInterface* jdk11_interface;

// The calling thread's JNI environment (embedded in its execution environment), or null.
JNIEnv* classicCurrentJNIEnv(void);
// Slot 13 of the client interface table: event 13 with the monitor table's dump.
void classicMonitorDump(void);

ZVAGENT_BEGIN_DECLS

ZVAGENT_EXPORT void AG11_Initialize(ClassicVMInterface* vm);
ZVAGENT_EXPORT void AG11_VM_Initialized(JNIEnv* env);
ZVAGENT_EXPORT void AG11_ClassLoad(const ClassicClass* klass);
ZVAGENT_EXPORT void AG11_ThreadStart(const ClassicThread* thread, int32_t isMain);
ZVAGENT_EXPORT void AG11_ThreadEnd(uintptr_t key);
ZVAGENT_EXPORT void AG11_GCStart(void);
ZVAGENT_EXPORT void AG11_GCFinish(void);
ZVAGENT_EXPORT void AG11_objAlloc(void* environment, uintptr_t object, int32_t arrayKind, int32_t size,
                                  const ClassicClass* klass);
ZVAGENT_EXPORT void AG11_objFree(uintptr_t object);
ZVAGENT_EXPORT void AG11_heapDump(void* dump, const char* heapName);
ZVAGENT_EXPORT void AG11_MonitorEnter(uintptr_t object, const ClassicMonitorInfo* info);
ZVAGENT_EXPORT void AG11_MonitorEntered(uintptr_t object, const ClassicMonitorInfo* info, int32_t contended);
ZVAGENT_EXPORT void AG11_MonitorWait(uintptr_t object, int32_t timeoutHigh, uint32_t timeoutLow,
                                     const ClassicMonitorInfo* info);
ZVAGENT_EXPORT void AG11_MonitorWaited(uintptr_t object, int32_t timeoutHigh, uint32_t timeoutLow,
                                       const ClassicMonitorInfo* info);
ZVAGENT_EXPORT void AG11_MonitorUnowned(uintptr_t monitor);
ZVAGENT_EXPORT void AG11_MonitorDump(const uint8_t* begin, const uint8_t* end);
ZVAGENT_EXPORT void AG11_FieldAccess(void);
ZVAGENT_EXPORT void AG11_FieldModification(void);
ZVAGENT_EXPORT void AG11_ProgramExited(void);
ZVAGENT_EXPORT int32_t AG11_wrapNative(void);

ZVAGENT_END_DECLS

#endif
