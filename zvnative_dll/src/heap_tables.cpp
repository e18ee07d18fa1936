/*
 * Turns the section references kept in one process-wide record into bounded views, resolved afresh
 * for each HeapTables built from them. setHeapFileInfo replaces the record and current() reads it,
 * so an object built earlier keeps its old views.
 */
#include "heap_tables.h"

#include <stdarg.h>
#include <stdio.h>

#include "section_reference.h"
#include "ut_error.h"

namespace zvnative {
namespace {

HeapFileInfo selected;

}  // namespace

HeapTables::HeapTables(const HeapFileInfo& info) {
    for (int s = 0; s < kHeapSectionCount; ++s) {
        MappedSection mapped;
        if (!resolveSection(info.reference[s], &mapped)) continue;
        if (s == kFieldSymbolSection) {
            symbols_ = mapped.base;
            symbolBytes_ = mapped.size;
        }
        sections_[s].base = mapped.base;
        // A trailing partial word is dropped: 43 bytes give 10 words.
        sections_[s].words = mapped.size / 4;
    }
    uint64_t capacity = sections_[kObjectSection].words / heap::kObjectWords;
    // A count that does not fit leaves elementCount_ at 0, so isElement rejects every index.
    if (info.elementCount > 0 && uint64_t(info.elementCount) <= capacity) elementCount_ = info.elementCount;
}

HeapTables HeapTables::current() {
    return HeapTables(selected);
}

bool HeapTables::elementAt(HeapSection s, int64_t index, uint32_t wordsPerElement, size_t* first) const {
    if (index < 0) return false;
    uint64_t start = uint64_t(index) * wordsPerElement;
    // With 3-word elements in a 10-word section, index 2 passes (6 + 3) and index 3 fails (9 + 3).
    if (!sections_[s].present() || start + wordsPerElement > sections_[s].words) return false;
    *first = size_t(start);
    return true;
}

void setHeapFileInfo(const HeapFileInfo& info) {
    selected = info;
}

const HeapFileInfo& heapFileInfo() {
    return selected;
}

void reportHeapFault(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(ErrorMessage, sizeof ErrorMessage, format, args);
    va_end(args);
    fprintf(stderr, "%s\n", ErrorMessage);
    fflush(stderr);
}

}  // namespace zvnative
