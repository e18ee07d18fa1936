// A profile snapshot (.zvp) as the flame graph's model: the file is read by the profiler's reader
// (profile_file.h), which refuses a broken symbol table or tree with one line; each thread below the
// root becomes a thread of frames named for a person, and hierarchical time is recomputed as self plus
// the children's. One thread at a time (libzvutil's file table is unguarded).
#ifndef ZORVAK_REPORT_PROFILE_SNAPSHOT_H
#define ZORVAK_REPORT_PROFILE_SNAPSHOT_H

#include <string>

#include "profile_model.h"

namespace zvreport {

bool loadProfileSnapshot(const std::string& path, ProfileModel* model, std::string* error);

}  // namespace zvreport

#endif
