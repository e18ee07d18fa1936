// Headers under construction, the byte-order checks of headers and entries, and the dumps.
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "error_report.h"
#include "section_entry.h"
#include "ut_endian.h"
#include "ut_error.h"
#include "ut_snapshot.h"

// Makes a header with room for exactly numberOfSections sections, or returns null for 0 sections
// or no memory. Header and sections are one block, released with UT_FreeHeader.
UT_MemoryHeader* UT_NewHeader(uint32_t numberOfSections) {
    if (numberOfSections == 0) {
        zvutil::reportError("A snapshot has at least one section");
        return nullptr;
    }
    const size_t size =
        offsetof(UT_MemoryHeader, sections) + (size_t)numberOfSections * sizeof(UT_MemorySection);
    // Zeroed memory matters: reserved counts the sections filled so far and size adds up their
    // bytes, and both must start at 0.
    UT_MemoryHeader* header = static_cast<UT_MemoryHeader*>(calloc(1, size));
    if (header == nullptr) {
        UT_ErrorHandler("Out of memory");
        return nullptr;
    }
    header->header.zorvak_magic = UT_SNAPSHOT_MAGIC;
    header->header.identifier = UT_SNAPSHOT_IDENTIFIER;
    header->header.number_sections = numberOfSections;
    return header;
}

// Fills the next free section and returns the total size so far, or 0 if the header is null, full
// or would grow too large. A refused call changes nothing.
uint32_t UT_AddSectionInfo(UT_MemoryHeader* header, uint32_t endian, uint32_t type, uint32_t version,
                           const char* name, uint32_t size, const void* source) {
    if (header == nullptr) return 0;
    UT_SnapshotHeader& h = header->header;
    if (h.reserved >= h.number_sections) {
        zvutil::reportError("Header already holds its %u sections", h.number_sections);
        return 0;
    }
    // Added in 64 bits, since a 32-bit sum would wrap: 4294967290 and 10 make 4294967300, above
    // the limit of 4294967295, but would wrap to 4.
    if ((uint64_t)h.size + size > UINT32_MAX) {
        zvutil::reportError("Sections of %llu bytes do not fit a snapshot",
                            (unsigned long long)h.size + size);
        return 0;
    }
    UT_MemorySection& s = header->sections[h.reserved];
    s.entry.endian = endian;
    s.entry.type = type;
    s.entry.version = version;
    s.entry.size_tab = size;
    memset(s.entry.name, 0, sizeof s.entry.name);
    // A name that fills the whole field is kept without a terminator, which is why UT_DumpSection
    // prints it with a bounded width.
    if (name != nullptr) strncpy(s.entry.name, name, sizeof s.entry.name);
    // Only the pointer is kept, so the data must outlive its use through this header.
    s.source = source;
    h.reserved += 1;
    h.size += size;
    return h.size;
}

// Returns the total size once the header is complete, otherwise 0. Complete means that the
// announced number of sections has been added, none is both empty and without a source, and the
// sizes still add up to the header's own.
uint32_t UT_CommitHeader(const UT_MemoryHeader* header) {
    if (header == nullptr || header->header.reserved != header->header.number_sections) return 0;
    uint64_t total = 0;
    for (uint32_t i = 0; i < header->header.number_sections; ++i) {
        const UT_MemorySection& s = header->sections[i];
        if (s.entry.size_tab == 0 && s.source == nullptr) return 0;
        // Summed anew in 64 bits, because a size changed through the pointer from
        // UT_GetSectionInfo would leave the header's total stale.
        total += s.entry.size_tab;
    }
    return total == header->header.size ? header->header.size : 0;
}

// The sections go with the block, but the data their source pointers name is left to its owner.
void UT_FreeHeader(UT_MemoryHeader* header) {
    free(header);
}

UT_MemorySection* UT_GetSectionInfo(UT_MemoryHeader* header, uint32_t type) {
    if (header == nullptr) return nullptr;
    // Stops at the filled sections; the zeroed ones behind them would otherwise match type 0. The
    // first match wins, and the pointer is good until UT_FreeHeader.
    for (uint32_t i = 0; i < header->header.reserved; ++i) {
        if (header->sections[i].entry.type == type) return &header->sections[i];
    }
    return nullptr;
}

// Lays out the header as stored: the fixed part in this machine's order, then the entries without
// their source pointers, each in the order its endian names. The destination needs
// sizeof(UT_SnapshotHeader) plus number_sections times UT_SECTION_ENTRY_SIZE bytes.
void UT_MemCpyRealHeader(void* destination, const UT_MemoryHeader* header) {
    unsigned char* out = static_cast<unsigned char*>(destination);
    memcpy(out, &header->header, sizeof(UT_SnapshotHeader));
    out += sizeof(UT_SnapshotHeader);
    for (uint32_t i = 0; i < header->header.number_sections; ++i, out += UT_SECTION_ENTRY_SIZE) {
        const UT_SectionEntry& e = header->sections[i].entry;
        // Bytes of the entry that no field covers are then written as zero instead of whatever the
        // destination held.
        memset(out, 0, UT_SECTION_ENTRY_SIZE);
        zvutil::writeSectionEntry(out, {e.endian, e.type, e.version, e.offset_tab, e.size_tab});
        memcpy(out + offsetof(UT_SectionEntry, name), e.name, sizeof e.name);
    }
}

int UT_CheckMagicEndian(uint32_t storedMagic) {
    const uint32_t magic = UT_SNAPSHOT_MAGIC;
    // In the other byte order the last byte of the magic comes first, so the first bytes differ.
    // This tells the order and does not check the rest of the magic.
    return UT_GetFirstByte(&storedMagic) != UT_GetFirstByte(&magic) ? 1 : 0;
}

int UT_CheckSectionEndian(const UT_SectionEntry* entry) {
    return entry != nullptr && zvutil::sectionEntryIsForeign(entry) ? 1 : 0;
}

void UT_DumpHeader(const UT_SnapshotHeader* header) {
    if (header == nullptr) return;
    printf("Header: \n");
    printf("\t.zorvak_magic     %d\n", (int32_t)header->zorvak_magic);
    printf("\t.identifier       %d\n", (int32_t)header->identifier);
    printf("\t.time             %d\n", (int32_t)header->time);
    printf("\t.size             %d\n", (int32_t)header->size);
    printf("\t.number_sections  %d\n", (int32_t)header->number_sections);
    printf("\t.reserved         %d\n", (int32_t)header->reserved);
    // Printed as stored, but counted in the header's own order: a foreign count would run far past
    // the table.
    const uint32_t count = UT_ConvertU4(&header->number_sections, UT_CheckMagicEndian(header->zorvak_magic));
    // The entries are expected right behind the header, as UT_MemCpyRealHeader lays them out. A
    // UT_MemoryHeader has source pointers between them and does not fit here.
    const UT_SectionEntry* entries = reinterpret_cast<const UT_SectionEntry*>(header + 1);
    for (uint32_t i = 0; i < count; ++i) {
        printf("\t.sections[%u]\n", i);
        UT_DumpSection(&entries[i]);
    }
}

// Words are printed as stored, without conversion: a version of 1 in a foreign entry shows as
// 16777216.
void UT_DumpSection(const UT_SectionEntry* entry) {
    if (entry == nullptr) return;
    printf("\t\t\t\t.endian      %d\n", (int32_t)entry->endian);
    printf("\t\t\t\t.type        %d\n", (int32_t)entry->type);
    printf("\t\t\t\t.version     %d\n", (int32_t)entry->version);
    printf("\t\t\t\t.offset_tab  %d\n", (int32_t)entry->offset_tab);
    printf("\t\t\t\t.size_tab    %d\n", (int32_t)entry->size_tab);
    printf("\t\t\t\t.name        %.12s\n", entry->name);
}
