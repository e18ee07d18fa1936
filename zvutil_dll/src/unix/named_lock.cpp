// The five process-wide named locks. Each entry is set up statically, so it is ready before any
// first acquisition and no set-up race exists. guard protects depth, held and owner; lockCount is
// written only by the holder and read without a lock by UT_Locked (atomically, so readers never
// see a torn value).
#include "recursive_lock.h"
#include "ut_thread.h"

#define ZV_NAMED_LOCK(text) \
    { text, 1, PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, 0, 0, 0, 0 }

UT_CritSection CritSection[UT_NAMED_LOCK_COUNT] = {
    ZV_NAMED_LOCK("Zorvak Lock"),        ZV_NAMED_LOCK("Zorvak Object Lock"),
    ZV_NAMED_LOCK("Zorvak Socket Lock"), ZV_NAMED_LOCK("Zorvak VMState Lock"),
    ZV_NAMED_LOCK("Zorvak Thread Lock"),
};

namespace {

bool validIndex(int index) {
    return index >= 0 && index < UT_NAMED_LOCK_COUNT;
}

// Only the holder writes the count, so a plain atomic load and store suffice: no locked
// read-modify-write on the hot path.
void addToCount(UT_CritSection& entry, int32_t delta) {
    __atomic_store_n(&entry.lockCount, __atomic_load_n(&entry.lockCount, __ATOMIC_RELAXED) + delta,
                     __ATOMIC_RELAXED);
}

}  // namespace

void UT_Lock(const char*, int, int index) {
    if (!validIndex(index)) return;
    UT_CritSection& entry = CritSection[index];
    zvutil::recursiveAcquire(entry);
    addToCount(entry, 1);
}

void UT_UnLock(const char*, int, int index) {
    if (!validIndex(index)) return;
    UT_CritSection& entry = CritSection[index];
    // The count goes down before the lock is given up; a stray release by a non-holder changes nothing.
    zvutil::recursiveRelease(entry, [&entry] { addToCount(entry, -1); });
}

int32_t UT_Locked(int index) {
    if (!validIndex(index)) return 0;
    return __atomic_load_n(&CritSection[index].lockCount, __ATOMIC_RELAXED);
}
