// The fields of heap classes: the field table's elements, their superclass chains and the field-symbol
// entries they point at, all read with bounds checks. A chain that leaves the table or loops, or an
// entry that runs past the symbols, makes the query fail rather than read outside. Pure reads.
#ifndef ZVNATIVE_HEAP_FIELDS_H
#define ZVNATIVE_HEAP_FIELDS_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "heap_tables.h"

namespace zvnative {

// One field-symbol entry: its name and type inside the symbols section.
struct FieldSymbol {
    const char* name;
    size_t nameLength;
    const char* type;
    size_t typeLength;
};

struct FieldRun {
    uint32_t offset;  // of the first entry in the field symbols
    uint32_t count;
};

class HeapFields {
  public:
    explicit HeapFields(const HeapTables& tables) : tables_(tables) {}

    // The field-table element of a class index (10 and up): false for a lower index or one outside.
    bool elementOf(int32_t classIndex, uint32_t* element) const;
    bool statics(uint32_t element, FieldRun* run) const;
    bool instances(uint32_t element, FieldRun* run) const;
    // The elements of the chain from element along the superclass links, element first; false when a
    // link leaves the table or the chain is longer than the table (it loops).
    bool superclassChain(uint32_t element, std::vector<uint32_t>* chain) const;
    // The entry at offset and the offset of the next; false when it runs past the symbols.
    bool symbolAt(size_t offset, FieldSymbol* symbol, size_t* next) const;
    // Appends count entries from run.offset; false when one runs past the symbols.
    bool collect(const FieldRun& run, std::vector<FieldSymbol>* out) const;

  private:
    bool word(uint32_t element, uint32_t w, uint32_t* value) const;

    const HeapTables& tables_;
};

}  // namespace zvnative

#endif
