// Reads a heap snapshot (.zvh, layout in heap_snapshot_format.h) into the heap report's model. The
// viewer library supplies the tables over the sections (HeapTables), the graphs over them and the
// dominator computation; this reader checks first that every reference and referrer stays inside the
// tables, then takes each object's immediate dominator, a shortest path from a root (breadth first
// over the references) and the retained sizes. Any fault of the file fails the whole read with one
// line. One thread at a time (libzvutil's file table and libzvnative's section references are
// unguarded).
#ifndef ZORVAK_REPORT_HEAP_SNAPSHOT_H
#define ZORVAK_REPORT_HEAP_SNAPSHOT_H

#include <string>

#include "heap_model.h"

namespace zvreport {

bool loadHeapSnapshot(const std::string& path, HeapModel* model, std::string* error);

}  // namespace zvreport

#endif
