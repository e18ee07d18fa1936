// Writes line coverage as a folder of static HTML pages in the shape coverage tools use: an index
// of packages, a page per package listing its classes and source files, a page per class with its
// methods, and a page per source file with every line coloured (covered, not covered, no code) and
// its hit count. Tables sort by any column. Pages are named by number, never by a name from the
// snapshot. Stateless; safe from any thread.
#ifndef ZORVAK_REPORT_COVERAGE_REPORT_H
#define ZORVAK_REPORT_COVERAGE_REPORT_H

#include <string>
#include <vector>

#include "coverage_model.h"
#include "report_output.h"

namespace zvreport {

// The pages for the model, index.html first; false with the reason when the model is malformed.
bool renderCoveragePages(const CoverageModel& model, std::vector<ReportPage>* pages, std::string* error);

// Renders every page and publishes the folder dir; nothing is written when anything fails.
bool writeCoverageReport(const CoverageModel& model, const std::string& dir, std::string* error);

}  // namespace zvreport

#endif
