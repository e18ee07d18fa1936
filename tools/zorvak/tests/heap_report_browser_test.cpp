// The heap page in headless Chromium: the dominator tree biggest first, expanded and collapsed level
// by level and paged when an object keeps many alive, the path to a GC root of a chosen object, and
// a class name holding markup shown as text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_browser.h"
#include "heap_fixture.h"
#include "heap_report.h"

namespace {

using Names = std::vector<std::string>;
using zvreport_test::kMarkupArray;
using zvreport_test::listValue;

// The tests here compare different findings of one recorded browser session. They cannot affect
// one another, but a change to the order of steps in the harness can affect several of them.
class HeapBrowser : public ::testing::Test {
  protected:
    void SetUp() override {
        if (zvreport_test::chromiumPath().empty())
            GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";
        // A function-local static, so the report is written and the browser started once, by the
        // first test that gets this far. A failed load is kept too, and then each test fails with
        // the same message.
        static const zvreport_test::PageLoad load = run();
        load_ = &load;
        ASSERT_TRUE(load_->ok) << load_->failure;
        // A load counts as ok as soon as it has any finding, so an error noted by the harness
        // itself needs its own check.
        ASSERT_EQ(load_->findings.count("error"), 0u) << "the harness failed: " << finding("error");
    }

    static zvreport_test::PageLoad run() {
        std::string dir = ZV_REPORT_ARTIFACTS;
        // The harness goes into a copy, which leaves heap.html as the plain report.
        std::string report = dir + "/heap.html", page = dir + "/heap_harness.html";
        zvreport::HeapModel model = zvreport_test::heapFixture();
        std::string error;
        zvreport_test::PageLoad failed;
        if (!zvreport::computeRetainedSizes(model, &error) ||
            !zvreport::writeHeapReport(model, report, &error)) {
            failed.failure = "writing the report: " + error;
            return failed;
        }
        if (!zvreport_test::writeHarnessPage(
                report, {ZV_REPORT_HARNESS "/harness.js", ZV_REPORT_HARNESS "/heap_report_harness.js"},
                page)) {
            failed.failure = "cannot write the harness page " + page;
            return failed;
        }
        return zvreport_test::loadPage(page, dir + "/heap.png");
    }

    // A key that is absent turns into a visible marker instead of an empty string, so it cannot
    // pass for an empty value. Through list() it becomes a single item.
    std::string finding(const std::string& key) const {
        auto found = load_->findings.find(key);
        return found == load_->findings.end() ? "<missing>" : found->second;
    }
    Names list(const std::string& key) const { return listValue(finding(key)); }

    const zvreport_test::PageLoad* load_ = nullptr;
};

// A row is the name and number, a root or reachability note if there is one, then own size,
// retained size and share of the heap. Here 2450 bytes are 2.39 KiB, and 2450 of 3902 is 62.79%.
const std::string kMarkupRow = std::string(kMarkupArray) + "#2 [GC root: JNI global];50 B;2.39 KiB;62.79%";
const std::string kThreadRow = "java.lang.Thread#1 [GC root: thread];100 B;1.34 KiB;35.16%";
const std::string kOrphanRow = "Orphan#8 [unreachable];64 B;64 B;1.64%";
const std::string kSharedRow = "java.lang.Object#7;16 B;16 B;0.41%";

TEST_F(HeapBrowser, DominatorTreeStartsWithTheBiggestRetainers) {
    // The virtual root is not counted: 8 named objects and 150 small ones make 158, and 3902 bytes
    // are 3.81 KiB.
    EXPECT_EQ(finding("summary"), "158 objects, 3.81 KiB in all; 2 GC roots; 1 object that no root reaches.");
    EXPECT_EQ(list("top"), (Names{kMarkupRow, kThreadRow, kOrphanRow, kSharedRow}))
        << "the object both roots reach hangs from the virtual root";
}

TEST_F(HeapBrowser, ExpandingShowsWhatAnObjectKeepsAliveAndCollapsingHidesIt) {
    // Two spaces of indent stand for one level of the tree, so the chain from the map to the byte
    // array reads as levels one to four under the thread.
    EXPECT_EQ(list("expanded"), (Names{kMarkupRow, kThreadRow, "  java.util.HashMap#3;48 B;1.24 KiB;32.60%",
                                       "    java.util.HashMap$Node[]#4;200 B;1.20 KiB;31.37%",
                                       "      java.lang.String#5;24 B;1.00 KiB;26.24%",
                                       "        byte[]#6;1000 B;1000 B;25.63%", kOrphanRow, kSharedRow}));
    EXPECT_EQ(list("collapsed"), list("top"));
}

TEST_F(HeapBrowser, ManyChildrenArriveAPageAtATime) {
    EXPECT_EQ(finding("page1.count"), "100");
    // After 100 of the 150 children, 50 remain, and 50 times 16 bytes is 800.
    EXPECT_EQ(finding("page1.more"), "Show 50 more of 50 remaining (800 B retained)");
    EXPECT_EQ(finding("page2.count"), "150");
    EXPECT_EQ(finding("page2.more"), "0");
    // The small objects are numbers 9 to 158. All retain 16 bytes, so only a tie-break by number
    // puts 158 last.
    EXPECT_EQ(finding("page2.last"), "  java.lang.Integer#158;16 B;16 B;0.41%")
        << "equal sizes keep the objects' order";
    // The row after the last child has to be the parent's next sibling; rows appended at the end
    // of the table would fail here.
    EXPECT_EQ(finding("page2.next"), kThreadRow) << "the second page goes where the first ended";
}

TEST_F(HeapBrowser, ChosenObjectShowsItsPathToAGcRoot) {
    EXPECT_EQ(finding("path.6.note"),
              "How a GC root keeps byte[] #6 alive: each object is referred to by the one below it.");
    // The cells are joined without a space, so "#61000 B" is object 6 with 1000 B, and "#1100 BGC
    // root: thread" is object 1 with 100 B and its root note.
    EXPECT_EQ(list("path.6"),
              (Names{"byte[] #61000 B", "java.lang.String #524 B", "java.util.HashMap$Node[] #4200 B",
                     "java.util.HashMap #348 B", "java.lang.Thread #1100 BGC root: thread"}));
    EXPECT_EQ(list("selected"), Names{"6"});
    // Object 7 hangs from the virtual root in the dominator tree, yet its path goes through object
    // 2: paths follow towardRoot, not the dominator.
    EXPECT_EQ(list("path.7"),
              (Names{"java.lang.Object #716 B", std::string(kMarkupArray) + " #250 BGC root: JNI global"}));
    EXPECT_EQ(finding("path.8.note"),
              "No GC root reaches Orphan #8: it is garbage that had not been collected when the snapshot was "
              "taken.");
    EXPECT_EQ(list("path.8"), Names{"Orphan #864 Bunreachable"});
    EXPECT_EQ(finding("path.2.note"), std::string(kMarkupArray) + " #2 is itself a GC root (JNI global).");
}

TEST_F(HeapBrowser, ClassNameHoldingMarkupShowsAsText) {
    // Had the class name been parsed as markup, its broken image would have run onerror and set
    // window.zvInjected to 1.
    EXPECT_EQ(finding("injected"), "undefined");
    EXPECT_EQ(finding("elements.img"), "0");
    EXPECT_EQ(finding("resources"), "0");
}

}  // namespace
