// Set-up and tear-down of the library: the class hooks in their fixed orders, the registry, and the
// tear-down hook of the class model's static data, run on every thread's state (thread_state.h). A flag
// makes both directions idempotent, so finalize_kodex_dll() followed by the unload (or a second call)
// releases nothing twice, and a second set-up leaves the live heaps alone.
#include <stdio.h>

#include "error_registry.h"
#include "kodex.h"
#include "kodex_class_registry.h"
#include "recovery_point.h"
#include "thread_state.h"

namespace {

// Plain arrays: zero before any initialiser runs, filled by the registrars.
kodex::ClassHook initHooks[kodex::kInitRankCount];
kodex::ClassHook finiHooks[kodex::kFiniRankCount];
kodex::ClassHook teardownHook = nullptr;
bool live = false;  // under the state lock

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

namespace {

void setUpState(kodex::ThreadState* state) {
    if (state->setUp) return;
    for (kodex::ClassHook h : initHooks)
        if (h != nullptr) h();
    // The registry's lists need the list nodes' heap, so they come after the class sequence.
    kodex::errorRegistryInit();
    state->setUp = true;
}

void tearDownCachesAndRecords(kodex::ThreadState* state) {
    if (!state->setUp) return;
    if (teardownHook != nullptr) teardownHook();
    kodex::errorRegistryFini();
}

kodex::ClassHook finiStep = nullptr;  // the rank being torn down, under the state lock

void tearDownRank(kodex::ThreadState* state) {
    if (state->setUp) finiStep();
}

void markTornDown(kodex::ThreadState* state) {
    state->setUp = false;
}

}  // namespace

void kodex::setUpAttachedState(ThreadState* state) {
    if (live) setUpState(state);
}

extern "C" void initialize_kodex_dll(void) {
    kodex::ThreadStatesLock lock;
    if (live) return;
    live = true;
    // States of threads that used the library before a tear-down; new threads set up when they attach.
    kodex::forEachThreadState(setUpState);
}

extern "C" void finalize_kodex_dll(void) {
    kodex::ThreadStatesLock lock;
    if (!live) return;
    live = false;
    kodex::forEachThreadState(tearDownCachesAndRecords);
    // Rank by rank over every state: the pools of all threads go before the heaps of any.
    for (kodex::ClassHook h : finiHooks) {
        if (h == nullptr) continue;
        finiStep = h;
        kodex::forEachThreadState(tearDownRank);
    }
    kodex::forEachThreadState(markTornDown);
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
