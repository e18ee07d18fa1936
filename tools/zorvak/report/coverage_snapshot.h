// Reads a coverage snapshot (.zvc) into the coverage report's model: classes, methods and their line
// ranges from "SymbolTable", method counts from "Method Data", line counts from "Line Info" (a line
// count's line is its method's first line plus its index), and each class's source text from the
// source folder where it is found there. Any fault of the file fails the whole read with one line
// saying what and where. One thread at a time (libzvutil's file table is unguarded).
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
