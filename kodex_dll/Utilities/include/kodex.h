// libkodex set-up and tear-down, and the diagnostics entries. The library sets itself up when it is
// loaded and tears itself down when it is unloaded; callers need call neither function.
// Both are idempotent: a second set-up over a live library and a second tear-down do nothing.
// Any thread may use the library (its state is per thread, thread_state.h), but set-up and tear-down
// reach every thread's state, so they must not overlap any other use.
#ifndef KODEX_H
#define KODEX_H

#include "kodex_export.h"

extern "C" {
KODEX_EXPORT void initialize_kodex_dll(void);
KODEX_EXPORT void finalize_kodex_dll(void);
// Kept for callers of the original interface; they report nothing and release nothing.
KODEX_EXPORT void JB_PrintHeaps(void);
KODEX_EXPORT void JB_clearPools(void);
}

#endif
