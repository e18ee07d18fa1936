/*
 * Holds pointers to class records in one growable array between the hook that stores them and the
 * look-up by name that takes them out. Both scan the slots in index order under the lock, so a
 * hole left by a taken record is the next one filled. Releasing a record touches no slot, so the
 * record must already be out of the array.
 */
#include "cached_class_list.h"

#include <cstdlib>
#include <cstring>

#include "zorvak_lock.h"

namespace {

constexpr int32_t kGrowth = 100;

// Guarded by named lock 0. A consumed slot becomes null and is reused.
ZVAPI_CachedClass** slots = nullptr;
int32_t used = 0;  // slots in use, including nulled ones
int32_t capacity = 0;

}  // namespace

int32_t storeCachedClass(ZVAPI_CachedClass* record) {
    if (record == nullptr) return 1;
    ZorvakLock hold;
    for (int32_t i = 0; i < used; ++i) {
        if (slots[i] == nullptr) {
            slots[i] = record;
            return 1;
        }
    }
    if (used == capacity) {
        auto* grown = static_cast<ZVAPI_CachedClass**>(
            std::realloc(slots, sizeof(*slots) * static_cast<size_t>(capacity + kGrowth)));
        // On failure realloc leaves the old block valid, so slots is replaced only after this test
        // and the records already held survive.
        if (grown == nullptr) return 0;
        slots = grown;
        capacity += kGrowth;
    }
    slots[used++] = record;
    return 1;
}

// Records of the same name may coexist; each call takes one, lowest slot first.
ZVAPI_CachedClass* findAndRemoveCachedClass(const char* name) {
    if (name == nullptr) return nullptr;
    ZorvakLock hold;
    for (int32_t i = 0; i < used; ++i) {
        ZVAPI_CachedClass* record = slots[i];
        if (record != nullptr && record->name != nullptr && std::strcmp(record->name, name) == 0) {
            slots[i] = nullptr;
            return record;
        }
    }
    return nullptr;
}

void releaseCachedClass(ZVAPI_CachedClass* record) {
    if (record == nullptr) return;
    for (int32_t i = 0; i < record->methodCount; ++i) {
        std::free(record->methods[i].name);
        std::free(record->methods[i].descriptor);
    }
    std::free(record->name);
    std::free(record->fieldFlags);
    std::free(record);
}

int32_t cachedClassCount(void) {
    ZorvakLock hold;
    int32_t n = 0;
    for (int32_t i = 0; i < used; ++i) n += slots[i] != nullptr;
    return n;
}
