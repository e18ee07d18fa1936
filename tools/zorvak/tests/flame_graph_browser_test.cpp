// The flame graph page in headless Chromium: which frames it draws, what a search marks, how a click
// zooms, what the tooltip and the method table say, and that names holding markup stay text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flame_graph_report.h"
#include "headless_browser.h"

namespace {

using zvreport::ProfileFrame;
using zvreport::ProfileModel;
using zvreport::ProfileThread;
using zvreport_test::listValue;

// Writes a report from a small fixed profile, adds the harness scripts to it, opens the page once
// in Chromium and compares what the page found with values worked out from the profile's ticks.
// SetUp starts that run on first use; the tests then only read findings by key, so their order
// does not matter. The keys must match those the harness scripts set, as an unknown key reads as
// empty text. Changing a tick or call count in fixture shifts the expected shares, widths and sort
// orders.
const char kMarkupMethod[] = "<img src=x onerror=\"window.zvInjected=1\">.go()";

// Returns the new frame's index for use as the parent of later frames, so a parent must be added
// before its children. Times are stored as given, not summed: the caller keeps each total equal to
// the frame's self time plus its children's totals.
uint32_t addFrame(ProfileThread& thread, uint32_t parent, const std::string& name, uint64_t calls,
                  uint64_t self, uint64_t total) {
    ProfileFrame frame;
    frame.name = name;
    frame.parent = parent;
    frame.calls = calls;
    frame.selfTime = self;
    frame.totalTime = total;
    thread.frames.push_back(frame);
    return static_cast<uint32_t>(thread.frames.size() - 1);
}

// Three threads. "main" recurses in B.work, so B.work's total must count the outer call only.
// "fanout" has a thousand calls too narrow to draw, each with a child that a search finds.
ProfileModel fixture() {
    ProfileModel model;
    model.title = "fixture.zvp";
    // One tick is a microsecond, so 400 ticks show as 400 µs.
    model.ticksPerSecond = 1e6;

    ProfileThread main;
    uint32_t root = addFrame(main, ProfileFrame::kNoParent, "main", 0, 0, 1000);
    // 100 of its own, 600 in B.work and 300 in C.leaf make 1000, the whole thread.
    uint32_t run = addFrame(main, root, "A.run()", 1, 100, 1000);
    uint32_t work = addFrame(main, run, "B.work(int)", 3, 100, 600);
    uint32_t inner = addFrame(main, work, "B.work(int)", 2, 100, 500);
    addFrame(main, inner, "C.leaf()", 10, 400, 400);
    addFrame(main, run, "C.leaf()", 5, 300, 300);
    model.threads.push_back(main);

    ProfileThread worker;
    // Indexes count from zero in each thread, so root has to be taken again.
    root = addFrame(worker, ProfileFrame::kNoParent, "worker <b>1</b>", 0, 0, 500);
    addFrame(worker, root, kMarkupMethod, 1, 500, 500);
    model.threads.push_back(worker);

    ProfileThread fanout;
    root = addFrame(fanout, ProfileFrame::kNoParent, "fanout", 0, 0, 100000);
    addFrame(fanout, root, "Big.call()", 1, 50000, 50000);
    // A thousand calls of 50 ticks and Big.call's 50,000 fill the thread's 100,000. Each 50 is 20
    // in Tiny.call and 30 in Deep.search.
    for (int i = 0; i < 1000; ++i) {
        uint32_t tiny = addFrame(fanout, root, "Tiny.call()", 1, 20, 50);
        addFrame(fanout, tiny, "Deep.search()", 2, 30, 30);
    }
    model.threads.push_back(fanout);
    return model;
}

// One browser run serves every test of the suite: each test reads its part of the findings.
class FlameGraphBrowser : public ::testing::Test {
  protected:
    void SetUp() override {
        if (zvreport_test::chromiumPath().empty())
            GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";
        // Initialised once, after the skip check, so no browser is started where none is
        // installed. A failed run is kept as well: every test then reports the same failure
        // instead of trying again.
        static const zvreport_test::PageLoad load = run();
        load_ = &load;
        ASSERT_TRUE(load_->ok) << load_->failure;
        ASSERT_EQ(finding("error"), "") << "the harness failed";
    }

    // Errors travel back in the failure text, since gtest's ASSERT macros can't be used in a
    // function that returns a value. SetUp turns them into test failures.
    static zvreport_test::PageLoad run() {
        std::string dir = ZV_REPORT_ARTIFACTS;
        std::string report = dir + "/flame_graph.html";
        std::string error;
        zvreport_test::PageLoad failed;
        if (!zvreport::writeFlameGraphReport(fixture(), report, &error)) {
            failed.failure = "writing the report: " + error;
            return failed;
        }
        std::string page = dir + "/flame_graph_harness.html";
        if (!zvreport_test::writeHarnessPage(
                report, {ZV_REPORT_HARNESS "/harness.js", ZV_REPORT_HARNESS "/flame_graph_harness.js"},
                page)) {
            failed.failure = "cannot write the harness page " + page;
            return failed;
        }
        return zvreport_test::loadPage(page, dir + "/flame_graph.png");
    }

    // A key that was never set gives the same empty text as an empty finding.
    std::string finding(const std::string& key) const {
        auto found = load_->findings.find(key);
        return found == load_->findings.end() ? "" : found->second;
    }
    std::vector<std::string> list(const std::string& key) const { return listValue(finding(key)); }

    const zvreport_test::PageLoad* load_ = nullptr;
};

using Names = std::vector<std::string>;

TEST_F(FlameGraphBrowser, DrawsOneFramePerNodeWideEnoughAndMergesTheRestIntoOther) {
    // 101,500 ticks over the width: every frame of main and worker is a pixel or more, fanout's
    // Tiny.call frames are about half a pixel each.
    EXPECT_EQ(list("all.frames"),
              (Names{kMarkupMethod, "A.run()", "All threads", "B.work(int)", "B.work(int)", "Big.call()",
                     "C.leaf()", "C.leaf()", "fanout", "main", "other(1000)", "worker <b>1</b>"}));
    // B.work and C.leaf appear twice because a frame is drawn per call-tree node, not per method.
    EXPECT_EQ(list("main.frames"),
              (Names{"A.run()", "B.work(int)", "B.work(int)", "C.leaf()", "C.leaf()", "main"}));
    // Even with the thread on its own, 50 of 100,000 ticks is 0.05% of the width, so the Tiny.call
    // frames still merge.
    EXPECT_EQ(list("fanout.frames"), (Names{"Big.call()", "fanout", "other(1000)"}));
    EXPECT_EQ(finding("resources"), "0") << "the page must fetch nothing";
}

TEST_F(FlameGraphBrowser, SearchMarksMatchingFramesAndMergedFramesHidingAMatch) {
    EXPECT_EQ(list("fanout.deep.marked"), (Names{"other(1000)"}))
        << "the matches lie inside the merged frames";
    // 1000 matches of 30 ticks are 30,000 of the thread's 100,000. The count is of the hidden
    // matches, not of the single merged frame that is marked.
    EXPECT_EQ(finding("fanout.deep.info"), "1000 matching frames, 30.00% of the time");
    EXPECT_EQ(list("main.deep.marked"), Names{}) << "a thread change searches that thread again";
    EXPECT_EQ(list("main.leaf.marked"), (Names{"C.leaf()", "C.leaf()"}));
    // 400 + 300 of 1000 ticks.
    EXPECT_EQ(finding("main.leaf.info"), "2 matching frames, 70.00% of the time");
}

TEST_F(FlameGraphBrowser, ClickZoomsIntoAFrameAndAnAncestorZoomsBackOut) {
    EXPECT_EQ(list("zoom.frames"), (Names{"A.run()", "B.work(int)", "B.work(int)", "C.leaf()", "main"}))
        << "the zoomed frame, its subtree and its ancestors only";
    EXPECT_EQ(list("zoom.ancestors"), (Names{"A.run()", "main"}));
    // Widths are in thousandths of the full width. The outer B.work has 600 ticks, so its inner
    // call is 500/600 = 833 and C.leaf 400/600 = 667.
    EXPECT_EQ(list("zoom.widths"), (Names{"B.work(int)#0:1000", "B.work(int)#1:833", "C.leaf()#0:667"}))
        << "the zoomed frame fills the width and its subtree scales with it";
    EXPECT_EQ(list("zoom.leaf.marked"), (Names{"C.leaf()"})) << "the search stays applied after a zoom";
    EXPECT_EQ(finding("zoom.reset.disabled"), "false");
    EXPECT_EQ(list("unzoom.frames"), list("main.frames"));
    EXPECT_EQ(finding("unzoom.reset.disabled"), "true");
}

TEST_F(FlameGraphBrowser, TooltipGivesCallsSelfAndTotalTimeWithTheirShareOfTheThread) {
    // The share is 400 of the thread's 1000 ticks. Measured against the zoomed frame's 600 it
    // would be 66.67%.
    EXPECT_EQ(list("zoom.tooltip"),
              (Names{"C.leaf()", "Calls: 10", "Self: 400 \u00b5s (40.00%)", "Total: 400 \u00b5s (40.00%)"}));
}

TEST_F(FlameGraphBrowser, MethodTableSortsByEachColumnAndCountsRecursionOnce) {
    // Self times add up over all threads: Big.call 50,000, Deep.search 30,000, Tiny.call 20,000,
    // C.leaf 700, the markup method 500, B.work 200, A.run 100. Thread roots are not listed.
    EXPECT_EQ(list("table.bySelf"), (Names{"Big.call()", "Deep.search()", "Tiny.call()", "C.leaf()",
                                           kMarkupMethod, "B.work(int)", "A.run()"}));
    EXPECT_EQ(list("table.byName"), (Names{kMarkupMethod, "A.run()", "B.work(int)", "Big.call()", "C.leaf()",
                                           "Deep.search()", "Tiny.call()"}));
    // Calls add up too, recursive ones included: B.work has 3 + 2 = 5. The three methods with one
    // call each follow in name order.
    EXPECT_EQ(list("table.byCalls"), (Names{"Deep.search()", "Tiny.call()", "C.leaf()", "B.work(int)",
                                            kMarkupMethod, "A.run()", "Big.call()"}));
    // Not the plain reverse of the list above: methods with equal calls stay in name order in both
    // directions.
    EXPECT_EQ(list("table.byCallsAscending"), (Names{kMarkupMethod, "A.run()", "Big.call()", "B.work(int)",
                                                     "C.leaf()", "Tiny.call()", "Deep.search()"}));
    EXPECT_EQ(finding("table.callsSort"), "ascending");
    // The order chosen last (calls, ascending) holds for another thread. B.work's inner call lies
    // inside the outer one: its total is the outer call's 600 ticks.
    EXPECT_EQ(list("table.main"),
              (Names{"A.run():1.00 ms", "B.work(int):600 \u00b5s", "C.leaf():700 \u00b5s"}));
}

TEST_F(FlameGraphBrowser, NamesHoldingMarkupShowAsText) {
    EXPECT_EQ(list("worker.labels"), (Names{"worker <b>1</b>", kMarkupMethod}));
    EXPECT_EQ(list("worker.tooltip").at(0), kMarkupMethod);
    EXPECT_EQ(list("threads"), (Names{"All threads (3)", "main", "worker <b>1</b>", "fanout"}));
    // The handler in kMarkupMethod would set the variable to 1; if it never ran, the variable does
    // not exist.
    EXPECT_EQ(finding("injected"), "undefined") << "the markup's handler must never run";
    EXPECT_EQ(finding("elements.img"), "0");
    EXPECT_EQ(finding("elements.b"), "0");
}

}  // namespace
