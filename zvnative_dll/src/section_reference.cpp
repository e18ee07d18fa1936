/*
 * Hands out references to sections from one static table and checks them when they come back.
 * referSection takes the lowest free slot for a new section, resolveSection splits a reference
 * into slot and generation and copies the section out only if both still fit, and forgetFile frees
 * a file's slots and moves their generations on.
 */
#include "section_reference.h"

#include <stdio.h>

#include "ut_error.h"

namespace zvnative {
namespace {

// A reference is generation << kSlotBits | slot; slot 0 is unused, so no reference is 0, and the
// generation stays below 2^21, so every reference is a positive Java int.
constexpr int kSlotBits = 10;
constexpr int32_t kSlots = 1 << kSlotBits;
constexpr int32_t kGenerations = 1 << 21;

struct Slot {
    MappedSection section;
    int32_t generation = 1;
    bool live = false;
};

Slot slots[kSlots];

// Slot 3 in generation 2 gives 2 * 1024 + 3 = 2051, which resolveSection splits again into 2051 &
// 1023 = 3 and 2051 >> 10 = 2.
int32_t referenceOf(int32_t slot) {
    return (slots[slot].generation << kSlotBits) | slot;
}

}  // namespace

int32_t referSection(int fileId, int type, void* base, size_t size) {
    int32_t freeSlot = 0;
    // The scan goes on after a free slot turns up, because the section may already be live further
    // along and must then get its old reference back.
    for (int32_t i = 1; i < kSlots; ++i) {
        const Slot& s = slots[i];
        if (!s.live) {
            if (freeSlot == 0) freeSlot = i;
        } else if (s.section.fileId == fileId && s.section.type == type && s.section.base == base &&
                   s.section.size == size) {
            return referenceOf(i);
        }
    }
    if (freeSlot == 0) {
        snprintf(ErrorMessage, sizeof ErrorMessage, "Too many sections handed out (%d)", kSlots - 1);
        return 0;
    }
    Slot& s = slots[freeSlot];
    s.section.base = static_cast<uint8_t*>(base);
    s.section.size = size;
    s.section.fileId = fileId;
    s.section.type = type;
    s.live = true;
    return referenceOf(freeSlot);
}

bool resolveSection(int32_t reference, MappedSection* section) {
    if (reference <= 0) return false;
    int32_t slot = reference & (kSlots - 1);
    int32_t generation = reference >> kSlotBits;
    if (slot == 0 || !slots[slot].live || slots[slot].generation != generation) return false;
    *section = slots[slot].section;
    return true;
}

void forgetFile(int fileId) {
    for (int32_t i = 1; i < kSlots; ++i) {
        Slot& s = slots[i];
        if (!s.live || s.section.fileId != fileId) continue;
        s.live = false;
        s.section = MappedSection();
        s.generation = s.generation + 1 < kGenerations ? s.generation + 1 : 1;
    }
}

}  // namespace zvnative
