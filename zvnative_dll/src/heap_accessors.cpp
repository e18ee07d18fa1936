// The plain heap accessors over the snapshot that resetFileInfo selected. Each index is checked
// against its section first: an element outside gives null, a sequence position outside gives -1.
#include "call_boundary.h"
#include "heap_fields.h"
#include "heap_tables.h"
#include "zvnative.h"

using namespace zvnative;

namespace {

// The word's bits come back unchanged, so a stored 0xFFFFFFFF reads as -1, just like a position
// outside the section.
int32_t sequenceWord(HeapSection s, int32_t start, int32_t position) {
    uint32_t value;
    return HeapTables::current().section(s).at(start, position, &value) ? int32_t(value) : -1;
}

// Gives a pointer into the section itself, not a copy. elementAt yields a word position, hence the
// factor 4: word 6 lies 24 bytes after base.
void* elementAddress(HeapSection s, int32_t index, uint32_t words) {
    HeapTables tables = HeapTables::current();
    size_t first;
    if (!tables.elementAt(s, index, words, &first)) return nullptr;
    return tables.section(s).base + 4 * first;
}

}  // namespace

void* getObjectCellFromObjectTable(int32_t index) {
    HeapTables tables = HeapTables::current();
    return tables.isElement(index) ? tables.element(uint32_t(index)) : nullptr;
}

int32_t getTotalNbrCellsObjectTable(void) {
    return int32_t(HeapTables::current().elementCount());
}

int32_t getObjectIDFromInstanceTable(int32_t start, int32_t position) {
    return sequenceWord(kInstanceSeqSection, start, position);
}

int32_t getObjectIDFromReferenceTable(int32_t start, int32_t position) {
    return sequenceWord(kReferenceSeqSection, start, position);
}

int32_t getObjectIDFromReferrerTable(int32_t start, int32_t position) {
    return sequenceWord(kReferrerSeqSection, start, position);
}

int32_t getFrameIDFromFrameSequenceTable(int32_t start, int32_t position) {
    return sequenceWord(kFrameSeqSection, start, position);
}

void* getTraceFromStackTable(int32_t index) {
    return elementAddress(kStackTraceSection, index, heap::kStackTraceWords);
}

void* getFrameFromFrameTable(int32_t index) {
    return elementAddress(kFrameSection, index, heap::kFrameWords);
}

// Both outputs are written together on success; a return of 0 leaves them as the caller had them.
int getStaticsFromFieldTable(int32_t classIndex, int32_t* count, int32_t* offset) {
    HeapTables tables = HeapTables::current();
    HeapFields fields(tables);
    uint32_t element;
    FieldRun run;
    if (!fields.elementOf(classIndex, &element) || !fields.statics(element, &run)) return 0;
    *count = int32_t(run.count);
    *offset = int32_t(run.offset);
    return 1;
}

int getDirectsFromFieldTable(int32_t classIndex, int32_t* count, int32_t* offset, int32_t* superclass) {
    // Classes below the first one in the field table, negative indexes included, succeed with
    // count 0. Offset and superclass stay unwritten then, so a caller must look at count before
    // using them.
    if (classIndex < heap::kFirstFieldClass) {
        *count = 0;
        return 1;
    }
    HeapTables tables = HeapTables::current();
    HeapFields fields(tables);
    uint32_t element;
    FieldRun run;
    size_t first;
    // The superclass word is read straight from the section below, so elementAt has to place the
    // element first. The caller gets the raw link, with its special values not resolved.
    if (!fields.elementOf(classIndex, &element) || !fields.instances(element, &run) ||
        !tables.elementAt(kFieldTableSection, element, heap::kFieldElementWords, &first)) {
        return 0;
    }
    *count = int32_t(run.count);
    *offset = int32_t(run.offset);
    *superclass = int32_t(tables.section(kFieldTableSection).word(first + heap::kSuperclassWord));
    return 1;
}

// Takes a field-table element, not a class index as the two functions above do, and sums the
// instance field counts of that element and its superclasses.
int32_t getTotalNbrFields(int32_t element) {
    if (element < 0) return -1;
    return atBoundary(-1, [element] {
        HeapTables tables = HeapTables::current();
        HeapFields fields(tables);
        std::vector<uint32_t> chain;
        if (!fields.superclassChain(uint32_t(element), &chain)) return -1;
        uint64_t total = 0;
        for (uint32_t e : chain) {
            FieldRun run;
            // The result needs no test: superclassChain has already read a word of each of these
            // elements through the same bounds check.
            fields.instances(e, &run);
            total += run.count;
        }
        // Two counts of 2,000,000,000 make 4,000,000,000, which the 64-bit total holds but the
        // return type cannot, so the answer is -1.
        return total > uint64_t(INT32_MAX) ? -1 : int32_t(total);
    });
}
