// Writes a profile as one self-contained HTML page: a flame graph of each thread's call tree (click
// to zoom in and out, search that marks matching frames, a tooltip with calls, self and total time),
// a thread selector and a sortable table of the methods with the most self time. Every script and
// style is inline and the page forbids itself network access. Stateless; safe from any thread.
#ifndef ZORVAK_REPORT_FLAME_GRAPH_REPORT_H
#define ZORVAK_REPORT_FLAME_GRAPH_REPORT_H

#include <string>

#include "profile_model.h"

namespace zvreport {

// The page for the model; false with the reason when the model is malformed.
bool renderFlameGraphPage(const ProfileModel& model, std::string* page, std::string* error);

// Renders and publishes the page at path; nothing is written when anything fails.
bool writeFlameGraphReport(const ProfileModel& model, const std::string& path, std::string* error);

}  // namespace zvreport

#endif
