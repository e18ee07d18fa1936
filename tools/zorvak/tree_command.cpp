// zorvak tree FILE.zvp [--thread NAME] [--depth N]: the call tree of a profile, one line per node with
// its calls, hierarchical and self time, indented by depth; every thread, or the one with that Java
// name.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "java_display_name.h"
#include "profile_file.h"
#include "snapshot_arguments.h"
#include "zorvak_command.h"

namespace {

const char kUsage[] = "usage: zorvak tree FILE.zvp [--thread NAME] [--depth N]\n";

// A clock of N MHz runs N * 1000 cycles in a millisecond, so 4500000 cycles at 3000 MHz become
// "1.500". Without a known clock the raw cycle count is shown, which avoids a division by zero.
std::string timeText(uint64_t cycles, uint32_t mhz) {
    char out[32];
    if (mhz == 0)
        snprintf(out, sizeof out, "%llu", static_cast<unsigned long long>(cycles));
    else
        snprintf(out, sizeof out, "%.3f", static_cast<double>(cycles) / (mhz * 1000.0));
    return out;
}

void printThread(const zvprofile::ProfileFile& profile, uint32_t thread, const std::string& name,
                 long depthLimit) {
    printf("thread %s\n", name.c_str());
    struct Step {
        uint32_t node;
        long depth;
    };
    // An explicit stack takes the place of recursion, so a very deep call tree cannot exhaust the
    // native stack.
    std::vector<Step> stack;
    std::vector<uint32_t> children;
    auto pushChildren = [&](uint32_t node, long depth) {
        children.clear();
        for (uint32_t c = profile.node(node).firstChildInTree(); c != 0; c = profile.node(c).nextSibling)
            children.push_back(c);
        // Children go on the stack last to first, so the first child is popped first and its whole
        // subtree is printed before its next sibling.
        for (size_t i = children.size(); i-- > 0;) stack.push_back({children[i], depth});
    };
    // The thread's own node gets no line of figures; its children start at depth 1, which is
    // indented by nothing.
    pushChildren(thread, 1);
    // Caps the visits at one more than the profile has nodes, so child links that lead back to an
    // ancestor cannot keep the walk printing.
    size_t guard = 0;
    while (!stack.empty() && guard++ <= profile.nodes.size()) {
        Step step = stack.back();
        stack.pop_back();
        // Stays valid through the step, since the walk changes the stack and the children list but
        // not the profile.
        const zvprofile::CctNode& n = profile.node(step.node);
        const zvprofile::ProfileMethod* m = profile.methodOf(n);
        std::string method =
            m == nullptr ? "<unknown>" : zvjava::javaMethodName(m->className, m->name, m->descriptor);
        printf("%10u %12s %12s  %s%s\n", n.calls, timeText(n.hierTime, profile.clockMhz).c_str(),
               timeText(n.selfTime, profile.clockMhz).c_str(), std::string(2 * (step.depth - 1), ' ').c_str(),
               method.c_str());
        // With a limit of 1 just the thread's direct children appear, as 1 < 1 is false and
        // nothing below them is pushed.
        if (step.depth < depthLimit) pushChildren(step.node, step.depth + 1);
    }
}

}  // namespace

// Returns 0 once the tree is printed, 2 for arguments it cannot take and 1 when the named thread
// is absent; a file that cannot be read gives what snapshotRefused returns.
int runTreeCommand(int argc, char** argv) {
    std::string path, thread;
    long depth = 1000000;
    // An option's handler returns nullptr to accept the value, or the message that explains its
    // refusal.
    auto takeThread = [&](const char* value) -> const char* {
        thread = value;
        return nullptr;
    };
    auto takeDepth = [&](const char* value) -> const char* {
        char* end = nullptr;
        depth = strtol(value, &end, 10);
        // strtol stops at the first character that is no digit, so "3x" leaves end at the x and is
        // refused, as are 0 and negative numbers.
        return *end != '\0' || depth < 1 ? "--depth takes a number of at least 1" : nullptr;
    };
    if (!parseSnapshotArguments("tree", kUsage, argc, argv,
                                {{"--thread", takeThread}, {"--depth", takeDepth}}, &path)) {
        return 2;
    }
    zvprofile::ProfileFile profile;
    std::string why;
    if (!zvprofile::readProfileFile(path, &profile, &why)) return snapshotRefused("tree", path, why);
    // The headings switch on the same zero clock as timeText, so unit and figures agree.
    printf("%10s %12s %12s  %s\n", "calls", profile.clockMhz ? "hier ms" : "hier cycles",
           profile.clockMhz ? "self ms" : "self cycles", "method");
    bool shown = false;
    std::vector<std::string> names;
    for (uint32_t t = profile.node(profile.root).firstChild; t != 0; t = profile.node(t).nextSibling) {
        const zvprofile::ProfileMethod* m = profile.methodOf(profile.node(t));
        std::string name = m != nullptr ? m->name : "?";
        // Names are gathered before the filter skips a thread, so the error below can list what
        // the profile does hold.
        names.push_back(name);
        // The loop goes on after a match, so threads that share a name are all printed.
        if (!thread.empty() && name != thread) continue;
        printThread(profile, t, name, depth);
        shown = true;
    }
    if (!shown && !thread.empty()) {
        std::string list;
        for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
        fprintf(stderr, "zorvak tree: no thread named %s in %s (threads: %s)\n", thread.c_str(), path.c_str(),
                list.c_str());
        return 1;
    }
    return 0;
}
