/*
 * Turns a validated profile into HTML in two parts: fixed markup with an empty thread list and
 * table body, and a JSON block placed next to the page's script. FlameData flattens the per-thread
 * frame lists into parallel columns, where one index means the same node in each, and then prints
 * them. Rendering appends to a single string in page order, so the calls that begin the page, end
 * the header and open and close the data must keep their sequence.
 */
#include "flame_graph_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "html_text.h"
#include "page_data.h"
#include "report_assets.h"
#include "report_output.h"
#include "report_page.h"

namespace zvreport {

namespace {

// The page's data: all threads' frames in one depth-first array under a node 0 that stands for all
// threads, names shared through one table.
class FlameData {
  public:
    // The first name asked for is taken to be number 0, which name_ stores for node 0. That node
    // has parent -1, and its total grows as threads are added while its calls and self time stay
    // 0.
    explicit FlameData(const ProfileModel& model) {
        names_.index("All threads");
        parent_.push_back(-1);
        name_.push_back(0);
        calls_.push_back(0);
        self_.push_back(0);
        total_.push_back(0);
        for (const ProfileThread& thread : model.threads) addThread(thread);
    }

    void write(std::string& out, const ProfileModel& model) const {
        out += "{\"ticksPerSecond\":";
        char rate[40];
        // JSON has no infinity or NaN, so a rate that is not finite and positive goes out as 0.
        // Seventeen significant digits let a double be read back exactly.
        double ticks =
            std::isfinite(model.ticksPerSecond) && model.ticksPerSecond > 0 ? model.ticksPerSecond : 0;
        std::snprintf(rate, sizeof rate, "%.17g", ticks);
        out += rate;
        out += ",\"names\":";
        names_.write(out);
        out += ",\"threads\":[";
        for (size_t t = 0; t < threads_.size(); ++t) {
            if (t > 0) out += ',';
            out += '[';
            appendNumber(out, threads_[t].first);
            out += ',';
            appendNumber(out, threads_[t].second);
            out += ']';
        }
        out += "],\"parent\":[";
        for (size_t i = 0; i < parent_.size(); ++i) {
            if (i > 0) out += ',';
            // appendNumber takes an unsigned value and would print node 0's parent as
            // 18446744073709551615.
            if (parent_[i] < 0) {
                out += "-1";
            } else {
                appendNumber(out, static_cast<uint64_t>(parent_[i]));
            }
        }
        out += ']';
        appendNumberColumn(out, "name", name_);
        appendNumberColumn(out, "calls", calls_);
        appendNumberColumn(out, "self", self_);
        appendNumberColumn(out, "total", total_);
        out += "}";
    }

  private:
    // Reads frames[0] and uses each parent as an index without a check, so the profile must be
    // validated before it gets here.
    void addThread(const ProfileThread& thread) {
        const std::vector<ProfileFrame>& frames = thread.frames;
        // Children in their order of appearance, then a depth-first walk with an explicit stack: a
        // call tree may be as deep as the program's deepest recursion.
        std::vector<uint32_t> firstChild(frames.size(), UINT32_MAX), nextSibling(frames.size(), UINT32_MAX);
        // Working from the last frame down and putting each at the head of its parent's list
        // leaves siblings in ascending order. Frame 0 is the thread's own root and is left out; it
        // hangs under node 0 instead.
        for (size_t i = frames.size(); i-- > 1;) {
            nextSibling[i] = firstChild[frames[i].parent];
            firstChild[frames[i].parent] = static_cast<uint32_t>(i);
        }
        uint64_t first = parent_.size();
        std::vector<std::pair<uint32_t, int64_t>> stack{{0, 0}};
        while (!stack.empty()) {
            auto [frame, parentIndex] = stack.back();
            stack.pop_back();
            int64_t index = static_cast<int64_t>(parent_.size());
            const ProfileFrame& f = frames[frame];
            parent_.push_back(parentIndex);
            name_.push_back(names_.index(f.name));
            calls_.push_back(f.calls);
            self_.push_back(f.selfTime);
            total_.push_back(f.totalTime);
            size_t mark = stack.size();
            for (uint32_t c = firstChild[frame]; c != UINT32_MAX; c = nextSibling[c])
                stack.push_back({c, index});
            // A stack gives back what was pushed last, so this frame's children are turned round.
            // With children 1 and 2 the stack ends in 2, 1, and 1 is popped with its whole subtree
            // before 2.
            std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
        }
        total_[0] += frames[0].totalTime;
        // The walk keeps a thread's nodes in one run: a first thread of 3 frames gets [1, 4) and
        // the next starts at 4.
        threads_.push_back({first, parent_.size()});
    }

    TextTable names_;
    std::vector<std::pair<uint64_t, uint64_t>> threads_;  // [first, end) node ranges
    std::vector<int64_t> parent_;
    std::vector<uint64_t> name_, calls_, self_, total_;
};

}  // namespace

// The page is cleared after validation, so a malformed model leaves its old content in place.
bool renderFlameGraphPage(const ProfileModel& model, std::string* page, std::string* error) {
    if (!validateProfile(model, error)) return false;
    FlameData data(model);
    std::string& out = *page;
    out.clear();
    std::string heading = "Profile: " + model.title;
    beginPage(out, heading, heading, kFlameGraphStyle);
    out +=
        "<div class=\"zv-controls\">\n"
        "<label>Thread <select id=\"zv-thread\"></select></label>\n"
        "<input id=\"zv-search\" type=\"search\" placeholder=\"Search frames\" autocomplete=\"off\">\n"
        "<span id=\"zv-match\" role=\"status\"></span>\n"
        "<button id=\"zv-reset\" type=\"button\">Reset zoom</button>\n"
        "</div>\n";
    endHeader(out);
    out +=
        "<div id=\"zv-flame\"><svg id=\"zv-flame-svg\" xmlns=\"http://www.w3.org/2000/svg\"></svg></div>\n"
        "<div id=\"zv-tooltip\" hidden></div>\n"
        "<h2 id=\"zv-methods-caption\">Top methods by self time</h2>\n"
        "<table id=\"zv-methods\" class=\"zv-table\">\n<thead><tr>"
        "<th data-key=\"name\">Method</th>"
        "<th data-key=\"self\" class=\"zv-num\">Self time</th>"
        "<th data-key=\"self\" class=\"zv-num\">Self %</th>"
        "<th data-key=\"total\" class=\"zv-num\">Total time</th>"
        "<th data-key=\"total\" class=\"zv-num\">Total %</th>"
        "<th data-key=\"calls\" class=\"zv-num\">Calls</th>"
        "</tr></thead>\n<tbody></tbody>\n</table>\n";
    openPageData(out);
    data.write(out, model);
    closePageData(out, kFlameGraphScript);
    return true;
}

bool writeFlameGraphReport(const ProfileModel& model, const std::string& path, std::string* error) {
    return publishPage(renderFlameGraphPage, model, path, error);
}

}  // namespace zvreport
