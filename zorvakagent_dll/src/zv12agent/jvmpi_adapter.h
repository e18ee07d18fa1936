// The profiler-interface adapter: JVM_OnLoad, the event entry notifyJVMPIEvent and the JDK 1.2 client
// interface table. State below is shared by the adapter's files only.
// Set once at load, before VM threads run: loadedvm (then cleared at shut-down under named lock 0),
// jvmpi_interface, jvmpi_version_1_1. stashed_env and loadedvm are read under named lock 0.
// thread_defer_count changes under named lock 0 and is read outside it as a hint; recordingCCTInfo
// and lineExecuteId are atomics read on the method-event path without a lock.
#ifndef ZV_JVMPI_ADAPTER_H
#define ZV_JVMPI_ADAPTER_H

#include <atomic>
#include <cstdint>

#include "jvmpi.h"
#include "zvapi.h"

extern JavaVM* loadedvm;
extern JVMPI_Interface* jvmpi_interface;
extern int32_t jvmpi_version_1_1;
extern JNIEnv* stashed_env;
extern std::atomic<int32_t> thread_defer_count;
extern std::atomic<int32_t> recordingCCTInfo;
extern std::atomic<uintptr_t> lineExecuteId;
extern const char* last_heap_name;

void notifyJVMPIEvent(JVMPI_Event* event);
void setupIBM(void);  // installed as the IBM vendor hook of the options

// Method events.
void methodEntryEvent(JVMPI_Event* event, ZVAPI_Thread_Local* self);
void methodEntryWithObjectEvent(JVMPI_Event* event, ZVAPI_Thread_Local* self);
void methodExitEvent(JVMPI_Event* event, ZVAPI_Thread_Local* self);

// Threads.
void completeDeferredThread(JVMPI_Event* event, ZVAPI_Thread_Local* self);
void threadStartEvent(JVMPI_Event* event, ZVAPI_Thread_Local* self);
void threadEndEvent(JVMPI_Event* event, ZVAPI_Thread_Local* self);

// Classes.
void classLoadEvent(JVMPI_Event* event, ZVAPI_Thread_Local* self);

// The JDK 1.2 client interface table; slot 22 is switched to the JVMPI conversion on HotSpot.
void fillClientInterface(ZVAPI_Interface* table, JVMPI_Interface* jvmpi);
void useJvmpiObjectIds(ZVAPI_Interface* table);

#endif
