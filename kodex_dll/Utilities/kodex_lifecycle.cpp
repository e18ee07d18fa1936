// Set-up and tear-down of the library: the class hooks in their fixed orders, the registry, and the
// tear-down hook of the class model's static data. A flag makes both directions idempotent, so
// finalize_kodex_dll() followed by the unload (or a second call) releases nothing twice, and a second
// set-up leaves the live heaps alone.
#include <stdio.h>

#include "error_registry.h"
#include "kodex.h"
#include "kodex_class_registry.h"
#include "recovery_point.h"

namespace {

// Plain arrays: zero before any initialiser runs, filled by the registrars.
kodex::ClassHook initHooks[kodex::kInitRankCount];
kodex::ClassHook finiHooks[kodex::kFiniRankCount];
kodex::ClassHook teardownHook = nullptr;
bool live = false;

}  // namespace

kodex::ClassRegistrar::ClassRegistrar(InitRank init, FiniRank fini, ClassHook classInit,
                                      ClassHook classFini) {
    if (initHooks[init] == nullptr) initHooks[init] = classInit;
    if (finiHooks[fini] == nullptr) finiHooks[fini] = classFini;
}

kodex::HookRegistrar::HookRegistrar(ClassHook onFailure, ClassHook onTeardown) {
    if (teardownHook != nullptr) return;
    teardownHook = onTeardown;
    setFailureHook(onFailure);
}

int kodex::registeredClassCount() {
    int n = 0;
    for (ClassHook h : initHooks) n += h != nullptr;
    return n;
}

extern "C" void initialize_kodex_dll(void) {
    if (live) return;
    live = true;
    for (kodex::ClassHook h : initHooks)
        if (h != nullptr) h();
    // The registry's lists need the list nodes' heap, so they come after the class sequence.
    kodex::errorRegistryInit();
}

extern "C" void finalize_kodex_dll(void) {
    if (!live) return;
    live = false;
    if (teardownHook != nullptr) teardownHook();
    kodex::errorRegistryFini();
    for (kodex::ClassHook h : finiHooks)
        if (h != nullptr) h();
}

extern "C" void JB_PrintHeaps(void) {}
extern "C" void JB_clearPools(void) {}

namespace {

// Sets the library up on load and tears it down on unload, so callers need neither entry.
struct KodexGlobalDataManager {
    KodexGlobalDataManager() { initialize_kodex_dll(); }
    ~KodexGlobalDataManager() { finalize_kodex_dll(); }
};

KodexGlobalDataManager kodexGlobalDataManager __attribute__((init_priority(KODEX_SETUP_PRIORITY)));

}  // namespace
