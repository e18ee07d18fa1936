/*
 * Converts section entries between their stored words and a SectionFields value in this machine's
 * order. An entry names its own byte order in its endian word, so reading and writing first
 * compare that word with UT_GetEndian and swap the words if the two disagree. findSectionEntry
 * steps through a table with readSectionEntry, so entries of both orders may stand side by side.
 */
#include "section_entry.h"

#include <stddef.h>
#include <string.h>

#include "ut_endian.h"

namespace zvutil {
namespace {

uint32_t wordAt(const void* entry, size_t offset, int swap) {
    return UT_ConvertU4(static_cast<const unsigned char*>(entry) + offset, swap);
}

void putWord(void* entry, size_t offset, uint32_t value, int swap) {
    if (swap) value = __builtin_bswap32(value);
    // Copied bytewise because the entry may lie at an unaligned address.
    memcpy(static_cast<unsigned char*>(entry) + offset, &value, 4);
}

}  // namespace

bool sectionEntryIsForeign(const void* entry) {
    const uint32_t endian =
        UT_ConvertID(static_cast<const unsigned char*>(entry) + offsetof(UT_SectionEntry, endian));
    // Zero against nonzero is what counts, so the answer stays the same if the endian word itself
    // is stored swapped: 1 becomes 0x01000000, still nonzero.
    return (endian != 0) != (UT_GetEndian() != 0);
}

SectionFields readSectionEntry(const void* entry) {
    const int swap = sectionEntryIsForeign(entry) ? 1 : 0;
    SectionFields f;
    f.endian = UT_ConvertID(static_cast<const unsigned char*>(entry) + offsetof(UT_SectionEntry, endian));
    f.type = wordAt(entry, offsetof(UT_SectionEntry, type), swap);
    f.version = wordAt(entry, offsetof(UT_SectionEntry, version), swap);
    f.offset = wordAt(entry, offsetof(UT_SectionEntry, offset_tab), swap);
    f.size = wordAt(entry, offsetof(UT_SectionEntry, size_tab), swap);
    return f;
}

void writeSectionEntry(void* entry, const SectionFields& f) {
    const int swap = (f.endian != 0) != (UT_GetEndian() != 0) ? 1 : 0;
    putWord(entry, offsetof(UT_SectionEntry, endian), f.endian, swap);
    putWord(entry, offsetof(UT_SectionEntry, type), f.type, swap);
    putWord(entry, offsetof(UT_SectionEntry, version), f.version, swap);
    putWord(entry, offsetof(UT_SectionEntry, offset_tab), f.offset, swap);
    putWord(entry, offsetof(UT_SectionEntry, size_tab), f.size, swap);
}

const UT_SectionEntry* findSectionEntry(const void* table, uint32_t count, uint32_t type) {
    const unsigned char* entry = static_cast<const unsigned char*>(table);
    for (uint32_t i = 0; i < count; ++i, entry += UT_SECTION_ENTRY_SIZE) {
        if (readSectionEntry(entry).type == type) return reinterpret_cast<const UT_SectionEntry*>(entry);
    }
    return nullptr;
}

}  // namespace zvutil
