// A coverage snapshot (".zvc") from the counts of the rewritten classes. Three record streams:
//   "SymbolTable"  run information, snapshot times, then per class its record (the second class text is
//                  the source file's name) followed by each method's record and its method-lines record
//                  (first line and number of lines spanned); ends with tag 44;
//   "Method Data"  each method's invocations (tag 51); ends with tag 52;
//   "Line Info"    each probed line's hits (tag 30: method id, index from the method's first line,
//                  count), lines that never ran included with 0; ends with tag 45.
// Classes are ordered by name and numbered from 1, their methods numbered on across classes. A value
// its field cannot carry is not truncated: a count above the largest JInt is written as that largest
// value, and a class with more methods than a class record can hold, or a line whose index does not fit,
// is left out; each is said once on standard error. Plain functions; any thread.
#ifndef ZVCOVERAGE_COVERAGE_SNAPSHOT_WRITER_H
#define ZVCOVERAGE_COVERAGE_SNAPSHOT_WRITER_H

#include <string>
#include <vector>

#include "coverage_store.h"
#include "output_place.h"
#include "record_stream.h"
#include "snapshot_file.h"

namespace zvcoverage {

// The sections of the snapshot of these counts.
zvclient::SnapshotSections encodeCoverageSnapshot(const std::vector<ClassCounts>& counts,
                                                  const zvclient::RunFacts& run);

// Writes it in place; the path, or an empty text with why set.
std::string writeCoverageSnapshot(const std::vector<ClassCounts>& counts, const zvclient::RunFacts& run,
                                  const zvclient::OutputPlace& place, std::string* why);

}  // namespace zvcoverage

#endif
