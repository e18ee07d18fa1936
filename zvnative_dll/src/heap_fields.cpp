/*
 * Answers questions about a class's fields in two stages: the field table gives runs of an offset
 * and a count, and collect follows such a run through the packed symbol text. Reads of the table
 * go through word or elementAt, and symbolAt checks each text entry. The symbols handed out point
 * into the section, so they must not outlive it.
 */
#include "heap_fields.h"

#include <string.h>

namespace zvnative {

bool HeapFields::word(uint32_t element, uint32_t w, uint32_t* value) const {
    size_t first;
    if (!tables_.elementAt(kFieldTableSection, element, heap::kFieldElementWords, &first)) return false;
    *value = tables_.section(kFieldTableSection).word(first + w);
    return true;
}

bool HeapFields::elementOf(int32_t classIndex, uint32_t* element) const {
    if (classIndex < heap::kFirstFieldClass) return false;
    size_t first;
    // Element 0 belongs to the first class that has fields, index 10, so class 12 is element 2.
    uint32_t e = uint32_t(classIndex - heap::kFirstFieldClass);
    if (!tables_.elementAt(kFieldTableSection, e, heap::kFieldElementWords, &first)) return false;
    *element = e;
    return true;
}

bool HeapFields::statics(uint32_t element, FieldRun* run) const {
    return word(element, heap::kStaticOffsetWord, &run->offset) &&
           word(element, heap::kStaticCountWord, &run->count);
}

bool HeapFields::instances(uint32_t element, FieldRun* run) const {
    return word(element, heap::kInstanceOffsetWord, &run->offset) &&
           word(element, heap::kInstanceCountWord, &run->count);
}

bool HeapFields::superclassChain(uint32_t element, std::vector<uint32_t>* chain) const {
    chain->clear();
    size_t limit = tables_.section(kFieldTableSection).words / heap::kFieldElementWords;
    for (;;) {
        uint32_t link;
        if (!word(element, heap::kSuperclassWord, &link)) return false;
        chain->push_back(element);
        // A chain with more entries than the table has elements must repeat one: in a table of 3,
        // the fourth entry proves a loop.
        if (chain->size() > limit) return false;
        if (link == 0) return true;
        // A link of 0 ends the chain, so a superclass that sits in element 0 needs a marker value
        // of its own.
        element = int32_t(link) == heap::kSuperclassElementZero ? 0 : link;
    }
}

bool HeapFields::symbolAt(size_t offset, FieldSymbol* symbol, size_t* next) const {
    const uint8_t* bytes = tables_.symbols();
    size_t size = tables_.symbolBytes();
    if (bytes == nullptr || offset >= size) return false;
    // An entry is one byte, skipped here, then the name and the type, each ending in a zero byte.
    // From offset 0, name "count" and type "I" start at 1 and 7, and the next entry at 0 + 5 + 1 +
    // 3 = 9.
    size_t nameStart = offset + 1;
    const void* nameEnd = nameStart < size ? memchr(bytes + nameStart, 0, size - nameStart) : nullptr;
    if (nameEnd == nullptr) return false;
    size_t typeStart = size_t(static_cast<const uint8_t*>(nameEnd) - bytes) + 1;
    const void* typeEnd = typeStart < size ? memchr(bytes + typeStart, 0, size - typeStart) : nullptr;
    if (typeEnd == nullptr) return false;
    symbol->name = reinterpret_cast<const char*>(bytes + nameStart);
    symbol->nameLength = typeStart - 1 - nameStart;
    symbol->type = reinterpret_cast<const char*>(bytes + typeStart);
    symbol->typeLength = size_t(static_cast<const uint8_t*>(typeEnd) - bytes) - typeStart;
    *next = offset + symbol->nameLength + symbol->typeLength + 3;
    return true;
}

bool HeapFields::collect(const FieldRun& run, std::vector<FieldSymbol>* out) const {
    // Every entry takes at least 3 bytes, so a count beyond that cannot be met.
    if (run.count > tables_.symbolBytes() / 3 + 1) return false;
    size_t offset = run.offset;
    for (uint32_t i = 0; i < run.count; ++i) {
        FieldSymbol symbol;
        // On failure the entries already appended stay in out, so the caller has to discard them.
        if (!symbolAt(offset, &symbol, &offset)) return false;
        out->push_back(symbol);
    }
    return true;
}

}  // namespace zvnative
