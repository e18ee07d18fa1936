// Writes a heap snapshot as one self-contained HTML page: the dominator tree with retained sizes,
// biggest first, expanded level by level on demand, and the path to a GC root for the object chosen.
// Every script and style is inline and the page forbids itself network access. Stateless; safe from
// any thread.
#ifndef ZORVAK_REPORT_HEAP_REPORT_H
#define ZORVAK_REPORT_HEAP_REPORT_H

#include <string>

#include "heap_model.h"

namespace zvreport {

// The page for the model, whose retained sizes are already set; false with the reason when the
// model is malformed.
bool renderHeapPage(const HeapModel& model, std::string* page, std::string* error);

// Renders and publishes the page at path; nothing is written when anything fails.
bool writeHeapReport(const HeapModel& model, const std::string& path, std::string* error);

}  // namespace zvreport

#endif
