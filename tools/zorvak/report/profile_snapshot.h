// Reads a profile snapshot (.zvp) into the flame graph's model. The call-context tree comes from the
// "CCT Node" section through the viewer library's tree reader (its layout, byte-order conversion and
// decoding); the root's children are the threads, each named by a method of the class "<thread>";
// below them, every node's method id names a method of "SymbolTable". Hierarchical time is recomputed
// as self plus the children's. Any fault of the file fails the whole read with one line. One thread
// at a time (libzvutil's file table is unguarded).
#ifndef ZORVAK_REPORT_PROFILE_SNAPSHOT_H
#define ZORVAK_REPORT_PROFILE_SNAPSHOT_H

#include <string>

#include "profile_model.h"

namespace zvreport {

// The class whose methods name the threads below the root.
inline constexpr char kThreadClass[] = "<thread>";

bool loadProfileSnapshot(const std::string& path, ProfileModel* model, std::string* error);

}  // namespace zvreport

#endif
