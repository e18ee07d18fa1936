// The class-load hook: decides whether a loading class is offered to the clients (event 27), carries
// the bytes there and the rewritten bytes back, and keeps the cached record a client left for the
// class-load event. Runs on the loading thread; the only shared state is the cached class list and
// the atomics of vm_heuristics.h.
#ifndef ZV_CLASS_LOAD_HOOK_H
#define ZV_CLASS_LOAD_HOOK_H

#include <cstdint>

#include "zvapi.h"

// One loading class as the VM presents it; newBytes and newLength are what the VM is to use.
struct LoadingClass {
    const uint8_t* bytes;
    int32_t length;
    void* (*allocate)(uint32_t size);
    uint8_t* newBytes;
    int32_t newLength;
    uintptr_t loader;  // the VM's identifier of the defining loader; 0 for the boot loader or unknown
};

// The JDK 1.2 hook. On return newBytes/newLength hold the class to load (the incoming bytes when
// nothing changed).
void classLoadHook(LoadingClass* loading, ZVAPI_Thread_Local* self);

// The classic VM's record of a loading class.
struct AG11_ClassLoadRecord {
    const uint8_t* bytes;
    int32_t length;
    uint8_t* newBytes;
    int32_t newLength;
    void* (*allocate)(uint32_t size);
};

extern "C" ZVAGENT_EXPORT void ClassLoadHook(AG11_ClassLoadRecord* record);

#endif
