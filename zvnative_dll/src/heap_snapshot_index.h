// The snapshot index: the object table's partition into runs of equal type, as 30 ints. Entry 0 is 1,
// entry 1 the element count, then (first element, number of elements) pairs per type at fixed positions;
// entries 28 and 29 are 0. Pure function of the object table.
#ifndef ZVNATIVE_HEAP_SNAPSHOT_INDEX_H
#define ZVNATIVE_HEAP_SNAPSHOT_INDEX_H

#include <stdint.h>

#include "heap_tables.h"

namespace zvnative {

constexpr int kSnapshotIndexSize = 30;

// The position of the type's pair, or -1 for a type without one.
int snapshotIndexPosition(uint32_t type);

// False (index untouched) when the object table has no elements.
bool heapSnapshotIndex(const HeapTables& tables, int32_t index[kSnapshotIndexSize]);

}  // namespace zvnative

#endif
