// The profile as the flame graph report sees it, independent of any file format: threads, each a
// call tree of frames stored flat, a frame's parent before it. The snapshot loader or a test fills
// it; the writer only reads it. Plain data: build it on one thread, then read it from any.
#ifndef ZORVAK_REPORT_PROFILE_MODEL_H
#define ZORVAK_REPORT_PROFILE_MODEL_H

#include <cstdint>
#include <string>
#include <vector>

namespace zvreport {

struct ProfileFrame {
    static constexpr uint32_t kNoParent = UINT32_MAX;

    std::string name;             // display name, e.g. java.lang.String.charAt(int)
    uint32_t parent = kNoParent;  // index of the calling frame in the thread's frames
    uint64_t calls = 0;
    uint64_t selfTime = 0;
    uint64_t totalTime = 0;  // hierarchical: self plus the children's totals
};

struct ProfileThread {
    // frames[0] is the thread itself (its name is the thread's); every other frame's parent is a
    // smaller index. Children keep the order in which they appear here.
    std::vector<ProfileFrame> frames;
};

struct ProfileModel {
    std::string title;          // shown as the page's heading, e.g. the snapshot's file name
    double ticksPerSecond = 0;  // times are in ticks; 0: unknown rate, times are shown as ticks
    std::vector<ProfileThread> threads;
};

// Checks the shape the writer relies on; false with the first fault in error.
bool validateProfile(const ProfileModel& model, std::string* error);

}  // namespace zvreport

#endif
