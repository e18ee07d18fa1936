// A coverage snapshot (.zvc) as the coverage report's model: the file is read by the coverage client's
// reader (coverage_file.h), which refuses any fault with one line; its classes, in the order of their
// ids, are grouped by package with their methods, counts per source line and each class's source text
// from the source folder where it is found there. One thread at a time (libzvutil's file table is
// unguarded).
#ifndef ZORVAK_REPORT_COVERAGE_SNAPSHOT_H
#define ZORVAK_REPORT_COVERAGE_SNAPSHOT_H

#include <string>

#include "coverage_model.h"
#include "source_folder.h"

namespace zvreport {

bool loadCoverageSnapshot(const std::string& path, const SourceFolder& sources, CoverageModel* model,
                          std::string* error);

}  // namespace zvreport

#endif
