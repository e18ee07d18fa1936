// The profile part of zorvak run's summary, for a person: the hottest call paths by running time and
// the methods with the most self time, each with self time beside it, and apart from them the time
// threads spent waiting (Object.wait, sleeps, parks, joins: parking_calls.h), so that a thread that
// only waits never tops the lists. Frames of the JDK (java., javax., jdk., sun., com.sun., which holds
// java.lang.invoke) are folded into the frame that called them, unless a pattern includes their class
// or all frames are asked for. Pure functions over a read profile.
#ifndef ZORVAK_PROFILE_SUMMARY_H
#define ZORVAK_PROFILE_SUMMARY_H

#include <string>
#include <vector>

#include "profile_file.h"

struct ProfileSummaryOptions {
    std::vector<std::string> include;  // class name patterns (name_pattern: '*', '.' and '/' alike)
    bool all = false;                  // fold nothing
    size_t paths = 5, methods = 10;
};

std::string summarizeProfile(const zvprofile::ProfileFile& profile, const ProfileSummaryOptions& options);

#endif
