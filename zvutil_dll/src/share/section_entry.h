// Reading and writing the words of a section entry in the entry's own byte order, and finding an
// entry by type among a table of them. Stateless.
#ifndef ZVUTIL_SECTION_ENTRY_H
#define ZVUTIL_SECTION_ENTRY_H

#include <stdint.h>

#include "ut_snapshot_format.h"

namespace zvutil {

struct SectionFields {
    uint32_t endian;  // as stored
    uint32_t type;
    uint32_t version;
    uint32_t offset;
    uint32_t size;
};

// The entry's fields in this machine's order (the entry may be unaligned).
SectionFields readSectionEntry(const void* entry);
// Stores fields in the order that fields.endian names.
void writeSectionEntry(void* entry, const SectionFields& fields);
bool sectionEntryIsForeign(const void* entry);
// The first of count entries from table whose type is type, or null.
const UT_SectionEntry* findSectionEntry(const void* table, uint32_t count, uint32_t type);

}  // namespace zvutil

#endif
