// Cached class list: the records clients leave in the class-load hook, kept until the class-load
// event of the same class name takes them. The list owns the records it holds; a taken record belongs
// to the taker, who releases it with releaseCachedClass. Guarded by named lock 0 (recursive), since
// classes load on several threads at once on this VM.
#ifndef ZV_CACHED_CLASS_LIST_H
#define ZV_CACHED_CLASS_LIST_H

#include "zvapi.h"

// Stores a record in the first free slot, growing the list by 100 slots when it is full. Returns 0
// (and keeps nothing) only when the list cannot grow.
int32_t storeCachedClass(ZVAPI_CachedClass* record);
// The first record whose name equals name, removed from the list; null when there is none.
ZVAPI_CachedClass* findAndRemoveCachedClass(const char* name);
// Frees the record, its name, its field flags and the method texts not yet taken (null entries).
void releaseCachedClass(ZVAPI_CachedClass* record);
// Records currently held (for tests and diagnostics).
int32_t cachedClassCount(void);

#endif
