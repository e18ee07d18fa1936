/*
 * Checks that each thread is a single tree stored parents first, stopping at the first fault; a
 * model without threads passes.
 */
#include "profile_model.h"

namespace zvreport {

bool validateProfile(const ProfileModel& model, std::string* error) {
    for (size_t t = 0; t < model.threads.size(); ++t) {
        const std::vector<ProfileFrame>& frames = model.threads[t].frames;
        if (frames.empty()) {
            *error = "thread " + std::to_string(t) + " has no frames";
            return false;
        }
        if (frames[0].parent != ProfileFrame::kNoParent) {
            *error = "thread " + std::to_string(t) + ": its first frame has a parent";
            return false;
        }
        for (size_t i = 1; i < frames.size(); ++i) {
            // This also refuses kNoParent, the largest uint32_t, so no second root gets in; frame
            // 3 may have parent 0 to 2.
            if (frames[i].parent >= i) {
                *error = "thread " + std::to_string(t) + ": frame " + std::to_string(i) +
                         " does not come after its parent";
                return false;
            }
        }
    }
    return true;
}

}  // namespace zvreport
