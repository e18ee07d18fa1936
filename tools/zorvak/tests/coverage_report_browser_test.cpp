// The coverage pages in headless Chromium: the index's figures and its sorting, a source page's
// line colours and counts, and class pages for a missing source and for a name holding markup.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "coverage_fixture.h"
#include "coverage_report.h"
#include "headless_browser.h"

namespace {

using Names = std::vector<std::string>;
using zvreport_test::listValue;

// Page file names follow the model's order: packages, then classes and found sources numbered
// across packages (Shop.java is source 1, Ghost.java would be 2, Util.java is 3).
const char* const kPages[] = {"index.html", "source-1.html", "source-3.html", "class-3.html", "class-4.html"};
// Matched to kPages by position: run() puts the harness at index i into the page at index i, so
// both lists must change together.
const char* const kHarnesses[] = {"coverage_index_harness.js", "coverage_source_harness.js",
                                  "coverage_source_harness.js", "coverage_class_harness.js",
                                  "coverage_class_harness.js"};

// Loads all pages once and lets the tests read the findings, the name and value pairs each harness
// script reports about its page.
class CoverageBrowser : public ::testing::Test {
  protected:
    void SetUp() override {
        // GTEST_SKIP leaves SetUp here, so the report is not written and no browser is started.
        if (zvreport_test::chromiumPath().empty())
            GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";
        // SetUp runs before each test, but a static local is initialised once, so the browser work
        // is shared. The vector lives until the process ends, which keeps the pointers stored in
        // pages_ valid.
        static const std::vector<zvreport_test::PageLoad> loads = run();
        // When preparation fails, run() returns a single load holding the reason, so the size is 1
        // instead of 5 and the reason is printed. The assertion also keeps the loop below from
        // indexing past kPages.
        ASSERT_EQ(loads.size(), std::size(kPages)) << (loads.empty() ? "" : loads[0].failure);
        for (size_t i = 0; i < loads.size(); ++i) {
            ASSERT_TRUE(loads[i].ok) << kPages[i] << ": " << loads[i].failure;
            // A page can load and its harness still fail; that arrives as a finding named "error".
            auto error = loads[i].findings.find("error");
            ASSERT_TRUE(error == loads[i].findings.end()) << kPages[i] << ": " << error->second;
            pages_[kPages[i]] = &loads[i].findings;
        }
    }

    // Writes the report, makes a copy of each page with the harness scripts added, and loads the
    // copies in one call. The copies go to a folder of their own, so the report stays as written.
    static std::vector<zvreport_test::PageLoad> run() {
        std::string dir = ZV_REPORT_ARTIFACTS;
        std::string report = dir + "/coverage", harness = dir + "/coverage_harness";
        std::string error;
        zvreport_test::PageLoad failed;
        if (!zvreport::writeCoverageReport(zvreport_test::coverageFixture(), report, &error)) {
            failed.failure = "writing the report: " + error;
            return {failed};
        }
        // The result is ignored because the folder may remain from an earlier run; if it really
        // cannot be made, writing the first harness page fails and says so.
        mkdir(harness.c_str(), 0755);
        std::vector<zvreport_test::PageRequest> requests;
        for (size_t i = 0; i < std::size(kPages); ++i) {
            std::string page = harness + "/" + kPages[i];
            if (!zvreport_test::writeHarnessPage(
                    report + "/" + kPages[i],
                    {ZV_REPORT_HARNESS "/harness.js", std::string(ZV_REPORT_HARNESS "/") + kHarnesses[i]},
                    page)) {
                failed.failure = "cannot write the harness page " + page;
                return {failed};
            }
            std::string shot = std::string(kPages[i]);
            // Cuts the 5 characters of ".html": "source-1.html" gives coverage_source-1.png.
            shot = dir + "/coverage_" + shot.substr(0, shot.size() - 5) + ".png";
            requests.push_back({page, shot});
        }
        return zvreport_test::loadPages(requests);
    }

    // An absent key gives "<missing>", so the expectation fails with readable text. page must be
    // one of kPages, or at() throws.
    std::string finding(const std::string& page, const std::string& key) const {
        const auto& findings = *pages_.at(page);
        auto found = findings.find(key);
        return found == findings.end() ? "<missing>" : found->second;
    }
    Names list(const std::string& page, const std::string& key) const {
        return listValue(finding(page, key));
    }

    std::map<std::string, const std::map<std::string, std::string>*> pages_;
};

TEST_F(CoverageBrowser, IndexGivesEachPackageItsLineAndMethodCoverage) {
    // Lines: com.example has 7 of 12 (Shop.java 6 of 9, Ghost 1 of 3), the default package 1 of 1
    // and org.zed 1 of 2, together 9 of 15. Methods: 4 of 6, 1 of 1 and 1 of 1, together 6 of 8.
    EXPECT_EQ(finding("index.html", "summary"), "Lines: 9 of 15 covered. Methods: 6 of 8 covered.");
    EXPECT_EQ(list("index.html", "packages"), (Names{"(default package)", "com.example", "org.zed"}));
    EXPECT_EQ(list("index.html", "lineCoverage"), (Names{"100.0%", "58.3%", "50.0%"})) << "7 of 12 is 58.3%";
    EXPECT_EQ(list("index.html", "methodCoverage"), (Names{"100.0%", "66.6%", "100.0%"}))
        << "rounded down: 4 of 6 must not read as complete sooner than it is";
    EXPECT_EQ(list("index.html", "bars"), (Names{"100%", "58.3%", "50%"}));
    // Rows are sorted by name, but page numbers follow the model, where com.example comes first
    // and the default package second.
    EXPECT_EQ(list("index.html", "links"), (Names{"package-2.html", "package-1.html", "package-3.html"}));
    // After the 5 classes come line coverage, missed lines and all lines (9 of 15 is 60.0%, 6
    // missed), then the same for methods (6 of 8 is 75.0%, 2 missed).
    EXPECT_EQ(list("index.html", "total"), (Names{"Total", "5", "60.0%", "6", "15", "75.0%", "2", "8"}));
}

TEST_F(CoverageBrowser, IndexTableSortsByTheClickedColumn) {
    EXPECT_EQ(list("index.html", "byLineCoverage"), (Names{"org.zed", "com.example", "(default package)"}));
    EXPECT_EQ(finding("index.html", "byLineCoverage.sort"), "ascending");
    EXPECT_EQ(list("index.html", "byLineCoverageDescending"),
              (Names{"(default package)", "com.example", "org.zed"}));
    // The missed methods are 0, 0 and 2. The descending sort before this one had the default
    // package ahead of org.zed, and the tie keeps that.
    EXPECT_EQ(list("index.html", "byMissedMethods"), (Names{"(default package)", "org.zed", "com.example"}))
        << "ties keep the order they had";
    EXPECT_EQ(finding("index.html", "package.sort"), "none");
    EXPECT_EQ(list("index.html", "byPackage"), (Names{"(default package)", "com.example", "org.zed"}));
}

TEST_F(CoverageBrowser, SourcePageColoursEachLineAndShowsItsHits) {
    EXPECT_EQ(list("source-1.html", "covered"), (Names{"3", "5", "6", "9", "16", "17"}));
    EXPECT_EQ(list("source-1.html", "missed"), (Names{"7", "12", "13"}));
    // Shop.java has 19 lines, of which 6 are covered and 3 missed, which leaves 10.
    EXPECT_EQ(finding("source-1.html", "nocode"), "10");
    EXPECT_EQ(list("source-1.html", "hits"),
              (Names{"3:3", "5:4", "6:4", "7:0", "9:4", "12:0", "13:0", "16:2", "17:2"}))
        << "line 3 sums the hits of both methods that count it";
    EXPECT_EQ(finding("source-1.html", "colour.covered"), "rgb(215, 245, 211)");
    EXPECT_EQ(finding("source-1.html", "colour.missed"), "rgb(251, 211, 208)");
    // This is how the browser reports a background that was not set.
    EXPECT_EQ(finding("source-1.html", "colour.nocode"), "rgba(0, 0, 0, 0)");
    EXPECT_EQ(finding("source-1.html", "text.7"), "        if (n < 0) throw new IllegalArgumentException();");
    // Counts both classes of the file: Shop has 2 of 3 methods covered, and Cart adds 1 of 1.
    EXPECT_EQ(finding("source-1.html", "summary"), "Lines: 6 of 9 covered. Methods: 3 of 4 covered.");
}

TEST_F(CoverageBrowser, SourceTextShowsAsTextAndCountsPastItsEndAreListed) {
    EXPECT_EQ(finding("source-3.html", "text.2"), "class Util { String f() { return \"<b>bold</b>\"; } }");
    EXPECT_EQ(finding("source-3.html", "elements.b"), "0");
    EXPECT_EQ(list("source-3.html", "covered"), (Names{"2"}));
    EXPECT_EQ(list("source-3.html", "missed"), (Names{"40"}));
    EXPECT_EQ(
        finding("source-3.html", "outside"),
        "1 line with code lies outside this file's 2 lines (the source may have changed since the run); they "
        "are listed at the end.");
}

TEST_F(CoverageBrowser, ClassPageNotesAMissingSourceAndStillShowsTheCounts) {
    // The path is built from the package name, with dots as slashes, and the source file's name.
    EXPECT_EQ(
        finding("class-3.html", "note"),
        "Source file com/example/Ghost.java was not found under /src/main/java; its line counts are shown "
        "without source text.");
    EXPECT_EQ(list("class-3.html", "lines"), (Names{"4:1:zv-covered", "5:0:zv-missed", "8:0:zv-missed"}));
    EXPECT_EQ(list("class-3.html", "methods"), (Names{"haunt();4;50.0%;1;2;1", "rest();8;0.0%;1;1;0"}));
    EXPECT_EQ(list("class-3.html", "methodsByCalls"),
              (Names{"rest();8;0.0%;1;1;0", "haunt();4;50.0%;1;2;1"}));
}

TEST_F(CoverageBrowser, ClassNameHoldingMarkupShowsAsText) {
    EXPECT_EQ(finding("class-4.html", "heading"), std::string("Class ") + zvreport_test::kMarkupClass);
    EXPECT_EQ(finding("class-4.html", "title"),
              std::string("Class ") + zvreport_test::kMarkupClass + " - coverage of fixture.zvc");
    // A class without a source file gets a different note from one whose file was named but not
    // found, as on class-3.html.
    EXPECT_EQ(finding("class-4.html", "note"),
              "The class names no source file; its line counts are shown without source text.");
    // The onerror handler in the class name would set window.zvInjected if the browser built the
    // image. The element count below also catches an image whose handler did not run.
    EXPECT_EQ(finding("class-4.html", "injected"), "undefined");
    EXPECT_EQ(finding("class-4.html", "elements.img"), "0");
}

}  // namespace
