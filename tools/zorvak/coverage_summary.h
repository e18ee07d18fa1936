// The coverage part of zorvak run's summary and of zorvak coverage: per class, the lines that ran of
// the lines with code and the methods that ran, with a total; and a source file with each line's hits
// beside it. Pure functions over a read coverage snapshot.
#ifndef ZORVAK_COVERAGE_SUMMARY_H
#define ZORVAK_COVERAGE_SUMMARY_H

#include <string>
#include <vector>

#include "coverage_file.h"

std::string summarizeCoverage(const zvcoverage::CoverageFile& coverage);

// Where the source of a class is under a source folder: its package's folder and the file the class
// record names (so classes declared in another class's file are found), or the class's own name with
// ".java" when the record names none. Relative to the folder; empty for a name that is not a plain
// relative path (one with "..", an empty part or a leading '/').
std::string sourcePathOf(const zvcoverage::CoverageClass& cls);

// The lines of a source text, each with the hits of every class of the snapshot whose source it is
// ("-" beside lines without code).
std::string annotateSource(const std::string& source,
                           const std::vector<const zvcoverage::CoverageClass*>& classes);

#endif
