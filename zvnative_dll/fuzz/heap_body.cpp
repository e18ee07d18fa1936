// The heap fuzzer: heap sections of any bytes. The input opens with the element count (4 bytes) and
// the lengths of six sections (2 bytes each): object table, reference sequence, referrer sequence,
// field table, field symbols and checkpoints, which follow in that order (cut short where the input
// ends). Every query runs over them; none may read outside a section or leave a mark behind.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "dominator.h"
#include "fuzz_bodies.h"
#include "heap_checkpoints.h"
#include "heap_fields.h"
#include "heap_snapshot_index.h"
#include "heap_tables.h"
#include "section_reference.h"
#include "zvnative.h"

namespace {

constexpr int kFuzzFile = 9997;
const zvnative::HeapSection kOrder[] = {zvnative::kObjectSection,      zvnative::kReferenceSeqSection,
                                        zvnative::kReferrerSeqSection, zvnative::kFieldTableSection,
                                        zvnative::kFieldSymbolSection, zvnative::kHeapCheckpointSection};

}  // namespace

int fuzzHeapSections(const uint8_t* data, size_t size) {
    if (size < 16) return 0;
    int32_t count;
    memcpy(&count, data, 4);
    std::vector<uint8_t> sections[6];
    size_t at = 16;
    for (int s = 0; s < 6; ++s) {
        size_t length = size_t(data[4 + 2 * s]) | size_t(data[5 + 2 * s]) << 8;
        if (length > size - at) length = size - at;
        sections[s].assign(data + at, data + at + length);
        at += length;
    }
    zvnative::HeapFileInfo info;
    for (int s = 0; s < 6; ++s)
        info.reference[kOrder[s]] =
            zvnative::referSection(kFuzzFile, 100 + s, sections[s].data(), sections[s].size());
    info.elementCount = count;
    zvnative::setHeapFileInfo(info);

    std::vector<int32_t> result;
    getDominatorTree(&result);
    for (int32_t object = 0; object < 6; ++object) getNodesObject2Roots(object, &result);
    zvnative::HeapTables tables = zvnative::HeapTables::current();
    for (uint32_t i = 0; i < tables.elementCount(); ++i) {
        if ((tables.objectWord(i, 0) & zvnative::heap::kMarkBits) != 0) __builtin_trap();  // a mark was left
    }
    int32_t index[zvnative::kSnapshotIndexSize];
    zvnative::heapSnapshotIndex(tables, index);
    zvnative::HeapFields fields(tables);
    for (int32_t c = 9; c < 14; ++c) {
        uint32_t element;
        if (!fields.elementOf(c, &element)) continue;
        std::vector<uint32_t> chain;
        std::vector<zvnative::FieldSymbol> symbols;
        zvnative::FieldRun run;
        if (fields.statics(element, &run)) fields.collect(run, &symbols);
        if (fields.superclassChain(element, &chain)) {
            for (uint32_t e : chain) {
                if (fields.instances(e, &run)) fields.collect(run, &symbols);
            }
        }
        getTotalNbrFields(int32_t(element));
    }
    zvnative::CheckpointPairs pairs;
    size_t words;
    zvnative::checkpointInfoWords(tables.section(zvnative::kHeapCheckpointSection), &words);
    zvnative::checkpointPairs(tables.section(zvnative::kHeapCheckpointSection), 1, &pairs);
    getObjectIDFromReferenceTable(int32_t(data[4]), int32_t(data[5]));
    getObjectCellFromObjectTable(int32_t(data[6]));
    zvnative::forgetFile(kFuzzFile);
    return 0;
}
