/*
 * One pass over the object table cuts it into runs of equal type and writes each run's start and
 * length into the pair that the type's code selects.
 */
#include "heap_snapshot_index.h"

namespace zvnative {

int snapshotIndexPosition(uint32_t type) {
    switch (type) {
        case 4:
            return 2;
        case 5:
            return 4;
        case 6:
            return 6;
        case 1:
            return 8;
        case 2:
            return 10;
        case 3:
            return 12;
        default:
            // Type 7 gives 14 and type 13 gives 26, whose pair ends at 27.
            return type >= 7 && type <= 13 ? int(14 + 2 * (type - 7)) : -1;
    }
}

bool heapSnapshotIndex(const HeapTables& tables, int32_t index[kSnapshotIndexSize]) {
    uint32_t count = tables.elementCount();
    if (count == 0) return false;
    for (int i = 0; i < kSnapshotIndexSize; ++i) index[i] = 0;
    index[0] = 1;
    index[1] = int32_t(count);
    auto store = [index](uint32_t type, uint32_t start, uint32_t length) {
        int position = snapshotIndexPosition(type);
        if (position < 0) return;
        index[position] = int32_t(start);
        index[position + 1] = int32_t(length);
    };
    // Objects begin at element 1. If the first one has type 1, type 4 is stored as the empty run
    // (1, 0).
    uint32_t current = 4, start = 1, length = 0;
    store(current, start, length);
    for (uint32_t i = 1; i < count; ++i) {
        uint32_t type = tables.typeOf(i);
        if (type == current) {
            ++length;
            continue;
        }
        store(current, start, length);
        start += length;
        current = type;
        length = 1;
    }
    // The loop stores a run only when the type changes, so the last one is still pending.
    store(current, start, length);
    return true;
}

}  // namespace zvnative
