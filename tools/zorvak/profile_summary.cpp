/*
 * Turns a profile's call tree into a short text of threads, hot paths, top methods and waits.
 * Folder first rebuilds each thread's tree without most JDK frames, giving their self time to the
 * nearest kept caller, and then settles how much of each frame's time was waiting.
 * summarizeProfile walks these trees once to collect candidates and totals, sorts them and prints
 * the first few of each. All times stay in cycles until Clock writes them. The collected
 * candidates point into the folded trees, which must therefore live until the text is done.
 */
#include "profile_summary.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "java_display_name.h"
#include "parking_calls.h"
#include "ut_options.h"

namespace {

using zvprofile::CctNode;
using zvprofile::ProfileFile;
using zvprofile::ProfileMethod;

// Names are compared in their internal form with slashes. The slash at the end of each prefix
// matters: "javafx/Foo" does not count as "java/".
bool isJdkClass(const std::string& name) {
    static const char* const kPrefixes[] = {"java/", "javax/", "jdk/", "sun/", "com/sun/"};
    for (const char* prefix : kPrefixes) {
        if (name.compare(0, std::char_traits<char>::length(prefix), prefix) == 0) return true;
    }
    return false;
}

// A frame of the folded tree: the program's frames, the included ones, and the waits.
struct Frame {
    uint32_t method = 0;
    std::string name;  // for a person
    bool waiting = false;
    // self includes the folded JDK work, hier is everything at or below the frame with waits
    // included, and waitedBelow stays 0 until settleWaits has run.
    uint64_t self = 0, hier = 0, waitedBelow = 0, calls = 0;
    // Points back to the owner of this frame; null only for a thread's root, which is how pathOf
    // knows where to stop.
    Frame* parent = nullptr;
    // Keyed by method, so calls of one method from the same kept frame share one child, even when
    // they came through different JDK frames.
    std::map<uint32_t, std::unique_ptr<Frame>> children;
    // Cannot wrap below zero, because settleWaits keeps waitedBelow at or under hier. For a wait
    // itself it is 0.
    uint64_t running() const { return hier - waitedBelow; }
};

struct ThreadFrames {
    std::string name;
    std::unique_ptr<Frame> root;
};

// Folds the trees of one profile. It owns the compiled include patterns but only refers to the
// profile and the options, so both must outlive it.
class Folder {
  public:
    Folder(const ProfileFile& profile, const ProfileSummaryOptions& options)
        : profile_(profile), options_(options) {
        for (const std::string& pattern : options.include)
            patterns_.push_back(UT_RegexpMakeExpr(pattern.c_str(), 0));
    }
    ~Folder() {
        for (UT_Regexp* p : patterns_) UT_RegexpDelRegexp(p);
    }
    // A copy would free the same patterns a second time.
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    bool isWait(const ProfileMethod* m) const {
        return m != nullptr && zvprofile::isParkingCall(m->className.c_str(), m->name.c_str());
    }

    // True for a frame to be left out. Unknown methods, waits and classes outside the JDK are
    // kept, and so is a JDK class that matches any include pattern; the option "all" keeps
    // everything.
    bool folds(const ProfileMethod* m) const {
        if (options_.all || m == nullptr || isWait(m) || !isJdkClass(m->className)) return false;
        for (UT_Regexp* p : patterns_) {
            if (UT_RegexpMatch(p, m->className.c_str())) return false;
        }
        return true;
    }

    std::string nameOf(const ProfileMethod* m) const {
        if (m == nullptr) return "<unknown>";
        return zvjava::javaMethodName(m->className, m->name, m->descriptor);
    }

    // The folded frames below one thread node.
    std::unique_ptr<Frame> fold(uint32_t threadNode) const {
        auto root = std::make_unique<Frame>();
        // The thread's total is taken from its node, not added up from the children, so it also
        // covers time that belongs to no kept frame.
        root->hier = profile_.node(threadNode).hierTime;
        struct Step {
            uint32_t node;
            Frame* into;
        };
        // An explicit stack is used because a recorded call tree can be deeper than the native
        // stack allows. Each step carries the kept frame that its node's time goes to.
        std::vector<Step> stack;
        for (uint32_t c = profile_.node(threadNode).firstChildInTree(); c != 0;
             c = profile_.node(c).nextSibling)
            stack.push_back({c, root.get()});
        while (!stack.empty()) {
            Step step = stack.back();
            stack.pop_back();
            const CctNode& n = profile_.node(step.node);
            const ProfileMethod* m = profile_.methodOf(n);
            Frame* into = step.into;
            if (folds(m)) {
                // Only self time moves up, as the caller's hier already contains it: a method with
                // self 10 that calls a folded one with self 4 ends with self 14, and its hier of
                // 14 is unchanged.
                into->self += n.selfTime;  // the JDK's own work is its caller's
            } else {
                // A reference into the map, so the frame made below is stored in place. Nodes that
                // meet in one slot lie in separate subtrees, so adding their hier counts nothing
                // twice.
                std::unique_ptr<Frame>& slot = into->children[n.method];
                if (slot == nullptr) {
                    slot = std::make_unique<Frame>();
                    slot->method = n.method;
                    slot->name = nameOf(m);
                    slot->waiting = isWait(m);
                    slot->parent = into;
                }
                slot->self += n.selfTime;
                slot->hier += n.hierTime;
                slot->calls += n.calls;
                into = slot.get();
            }
            // A wait's callees are part of the wait.
            if (into->waiting && into != step.into) continue;
            for (uint32_t c = n.firstChildInTree(); c != 0; c = profile_.node(c).nextSibling)
                stack.push_back({c, into});
        }
        settleWaits(root.get());
        return root;
    }

  private:
    // Each frame's waiting time below it: the outermost waits' time. Explicit stack, children first.
    static void settleWaits(Frame* root) {
        // Each frame is pushed twice: the first visit puts its children above it, and the second,
        // flagged true, comes once they are all settled.
        std::vector<std::pair<Frame*, bool>> stack = {{root, false}};
        while (!stack.empty()) {
            auto [frame, visited] = stack.back();
            stack.pop_back();
            if (!visited) {
                stack.push_back({frame, true});
                for (auto& [id, child] : frame->children) stack.push_back({child.get(), false});
                continue;
            }
            if (frame->waiting) {
                // A wait counts in full, and its callers then add it up. A frame with hier 100 and
                // two waits of 30 and 20 below it gets waitedBelow 50 and so runs for 50.
                frame->waitedBelow = frame->hier;
                continue;
            }
            for (auto& [id, child] : frame->children) frame->waitedBelow += child->waitedBelow;
            if (frame->waitedBelow > frame->hier) frame->waitedBelow = frame->hier;
        }
    }

    const ProfileFile& profile_;
    const ProfileSummaryOptions& options_;
    std::vector<UT_Regexp*> patterns_;
};

class Clock {
  public:
    // MHz times 1000 is cycles per millisecond: at 2400 MHz, 3,600,000 cycles print as "1.5 ms".
    // An unknown clock, given as 0, makes text print plain cycles instead of dividing by zero.
    explicit Clock(uint32_t mhz) : cyclesPerMs_(mhz == 0 ? 0 : static_cast<double>(mhz) * 1000.0) {}
    std::string text(uint64_t cycles) const {
        char out[48];
        if (cyclesPerMs_ == 0)
            std::snprintf(out, sizeof out, "%llu cycles", static_cast<unsigned long long>(cycles));
        else
            std::snprintf(out, sizeof out, "%.1f ms", static_cast<double>(cycles) / cyclesPerMs_);
        return out;
    }

  private:
    double cyclesPerMs_;
};

// "a > b ×3 > c": the frames from the thread down, repeats of one method run together, at most the
// last six kinds of frame.
std::string pathOf(const Frame* frame) {
    std::vector<std::pair<std::string, int>> runs;
    // Goes from the frame up to the thread's root, so the runs come out innermost first and are
    // reversed below. Only neighbours are joined: a > b > a stays three entries.
    for (const Frame* f = frame; f != nullptr && f->parent != nullptr; f = f->parent) {
        if (!runs.empty() && runs.back().first == f->name)
            ++runs.back().second;
        else
            runs.push_back({f->name, 1});
    }
    std::reverse(runs.begin(), runs.end());
    std::string out;
    // With 8 runs, first is 2: the two outermost are dropped and the ellipsis stands for them.
    size_t first = runs.size() > 6 ? runs.size() - 6 : 0;
    if (first > 0) out = "… > ";
    for (size_t i = first; i < runs.size(); ++i) {
        if (i > first) out += " > ";
        out += runs[i].first;
        if (runs[i].second > 1) out += " ×" + std::to_string(runs[i].second);
    }
    return out;
}

// Calls f for every frame below the root but not for the root itself, which stands for the thread.
// A parent comes before its children; the order among siblings is not to be relied on.
template <typename F>
void forEachFrame(const Frame* root, F f) {
    std::vector<const Frame*> stack = {root};
    while (!stack.empty()) {
        const Frame* frame = stack.back();
        stack.pop_back();
        if (frame != root) f(frame);
        for (const auto& [id, child] : frame->children) stack.push_back(child.get());
    }
}

}  // namespace

// Builds all folded trees first and only then collects pointers to their frames and thread names,
// so threads must not grow or change after that loop.
std::string summarizeProfile(const ProfileFile& profile, const ProfileSummaryOptions& options) {
    Folder folder(profile, options);
    Clock clock(profile.clockMhz);
    std::vector<ThreadFrames> threads;
    // The children of the profile's root are the threads, and the method name of such a node
    // serves as the thread's name.
    for (uint32_t t = profile.node(profile.root).firstChild; t != 0; t = profile.node(t).nextSibling) {
        const ProfileMethod* m = profile.methodOf(profile.node(t));
        threads.push_back({m != nullptr ? m->name : "?", folder.fold(t)});
    }

    struct Candidate {
        const Frame* frame;
        const std::string* thread;
    };
    std::vector<Candidate> paths;
    struct MethodTotals {
        uint64_t self = 0, hier = 0, calls = 0;
    };
    std::map<std::string, MethodTotals> methods;
    std::vector<Candidate> waits;
    uint64_t running = 0, waited = 0;
    for (const ThreadFrames& t : threads) {
        running += t.root->running();
        waited += t.root->waitedBelow;
        forEachFrame(t.root.get(), [&](const Frame* f) {
            // Waits go to their own list and skip the method totals, so blocked time does not
            // appear as work.
            if (f->waiting) {
                if (f->parent == nullptr || !f->parent->waiting) waits.push_back({f, &t.name});
                return;
            }
            // A frame whose own callee does nearly all of its work says less than that callee, and an
            // inner frame of a recursion less than its outermost one.
            bool handsOn = f->parent != nullptr && f->parent->name == f->name;
            for (const auto& [id, child] : f->children) {
                // This is a share of nine tenths in whole numbers: with 100 cycles running, a
                // child with 90 hides this frame from the paths and one with 89 does not.
                if (!child->waiting && child->name != f->name && child->running() * 10 >= f->running() * 9)
                    handsOn = true;
            }
            if (!handsOn && f->running() > 0) paths.push_back({f, &t.name});
            // Totals are kept by printed name, so one method is added up over all threads and
            // paths, including frames left out of the hot paths.
            MethodTotals& m = methods[f->name];
            m.self += f->self;
            m.calls += f->calls;
            bool outermost = true;
            // In a recursion a > b > a the inner running time is already part of the outer one, so
            // only the outermost a adds it. Self time and calls do not overlap and are added for
            // each frame.
            for (const Frame* up = f->parent; up != nullptr; up = up->parent) {
                if (up->name == f->name) outermost = false;
            }
            if (outermost) m.hier += f->running();
        });
    }
    std::sort(paths.begin(), paths.end(),
              [](const Candidate& a, const Candidate& b) { return a.frame->running() > b.frame->running(); });
    std::sort(waits.begin(), waits.end(),
              [](const Candidate& a, const Candidate& b) { return a.frame->hier > b.frame->hier; });
    std::vector<std::pair<std::string, MethodTotals>> bySelf(methods.begin(), methods.end());
    std::sort(bySelf.begin(), bySelf.end(),
              [](const auto& a, const auto& b) { return a.second.self > b.second.self; });

    std::string out;
    // Holds only the number columns; names and paths are appended as strings, so their length is
    // not limited by it.
    char line[96];
    out += "  " + std::to_string(threads.size()) + " threads, " + clock.text(running) +
           " running in methods, " + clock.text(waited) + " waiting\n";
    out += "  hottest call paths (running time, self time, calls):\n";
    for (size_t i = 0; i < paths.size() && i < options.paths; ++i) {
        const Frame* f = paths[i].frame;
        std::snprintf(line, sizeof line, "    %12s %12s %10llu  ", clock.text(f->running()).c_str(),
                      clock.text(f->self).c_str(), static_cast<unsigned long long>(f->calls));
        out += line + *paths[i].thread + ": " + pathOf(f) + "\n";
    }
    out += "  top methods by self time (self time, running time, calls):\n";
    for (size_t i = 0; i < bySelf.size() && i < options.methods; ++i) {
        const MethodTotals& m = bySelf[i].second;
        std::snprintf(line, sizeof line, "    %12s %12s %10llu  ", clock.text(m.self).c_str(),
                      clock.text(m.hier).c_str(), static_cast<unsigned long long>(m.calls));
        out += line + bySelf[i].first + "\n";
    }
    if (!waits.empty()) {
        out += "  waiting (apart from the running time above):\n";
        for (size_t i = 0; i < waits.size() && i < options.paths; ++i) {
            const Frame* f = waits[i].frame;
            // Waits show their whole time, because their running time is 0 by definition.
            std::snprintf(line, sizeof line, "    %12s %10llu  ", clock.text(f->hier).c_str(),
                          static_cast<unsigned long long>(f->calls));
            out += line + *waits[i].thread + ": " + pathOf(f) + "\n";
        }
    }
    return out;
}
