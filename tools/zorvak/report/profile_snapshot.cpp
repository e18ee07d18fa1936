/*
 * Turns a profile file into one flat list of frames per thread. The file's nodes are linked by
 * first child and next sibling; threadOf walks those links, gives each node a frame with its own
 * time, and then adds the totals upwards. The model is changed only after the file has been read,
 * so a failed read leaves it as it was.
 */
#include "profile_snapshot.h"

#include <utility>
#include <vector>

#include "java_display_name.h"
#include "profile_file.h"
#include "ut_timing.h"

namespace zvreport {

namespace {

using zvprofile::CctNode;
using zvprofile::ProfileFile;

std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Stops at UINT64_MAX instead of wrapping round to a small total.
uint64_t saturatingAdd(uint64_t a, uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

ProfileFrame frameOf(const CctNode& node, std::string name, uint32_t parent) {
    ProfileFrame f;
    f.name = std::move(name);
    f.parent = parent;
    f.calls = node.calls;
    f.selfTime = node.selfTime;
    // Starts as self time only; threadOf adds the children's.
    f.totalTime = f.selfTime;
    return f;
}

// The reader has checked the tree: every node below the thread is met once and names a known method.
ProfileThread threadOf(const ProfileFile& file, uint32_t threadNode) {
    ProfileThread thread;
    std::vector<ProfileFrame>& frames = thread.frames;
    frames.push_back(
        frameOf(file.node(threadNode), file.methodOf(file.node(threadNode))->name, ProfileFrame::kNoParent));
    // Depth-first with an explicit stack: a tree is as deep as the program's deepest recursion.
    std::vector<std::pair<uint32_t, uint32_t>> stack{{threadNode, 0}};
    while (!stack.empty()) {
        auto [at, index] = stack.back();
        stack.pop_back();
        for (uint32_t child = file.node(at).firstChildInTree(); child != 0;
             child = file.node(child).nextSibling) {
            const zvprofile::ProfileMethod& m = *file.methodOf(file.node(child));
            frames.push_back(
                frameOf(file.node(child), zvjava::javaMethodName(m.className, m.name, m.descriptor), index));
            // Pairs the node in the file with its frame's index, which becomes the parent of its
            // children's frames.
            stack.push_back({child, static_cast<uint32_t>(frames.size() - 1)});
        }
    }
    // Parents come before their children, so going backwards finishes a frame's total before it is
    // added to its parent's. Self times 1, 2 and 3 down a chain give totals 6, 5 and 3.
    for (size_t i = frames.size(); i-- > 1;) {
        ProfileFrame& parent = frames[frames[i].parent];
        parent.totalTime = saturatingAdd(parent.totalTime, frames[i].totalTime);
    }
    return thread;
}

}  // namespace

bool loadProfileSnapshot(const std::string& path, ProfileModel* model, std::string* error) {
    ProfileFile file;
    if (!zvprofile::readProfileFile(path, &file, error)) return false;
    model->title = baseName(path);
    model->ticksPerSecond = static_cast<double>(UT_GetClockRate());
    model->threads.clear();
    for (uint32_t t = file.node(file.root).firstChild; t != 0; t = file.node(t).nextSibling)
        model->threads.push_back(threadOf(file, t));
    return true;
}

}  // namespace zvreport
