// The coverage pages as text: every link lands on a page of the report (and a line anchor on a row
// of it), pages are named by number only, and a malformed model writes nothing.
#include "coverage_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <regex>

#include "coverage_fixture.h"
#include "zv_test/temp_directory.h"

namespace {

// Renders the fixture model to pages in memory and scans their text, and also tries to write a
// model with a bad source index to disk. A page is a pair of name and text, so a link is checked
// by looking its target up by name and then searching that page's text for the anchor. Each test
// takes its own copy of the fixture, so a change made in one does not reach the others.
TEST(CoverageReport, EveryLinkLandsOnAPageOrLineOfTheReport) {
    std::vector<zvreport::ReportPage> pages;
    std::string error;
    ASSERT_TRUE(zvreport::renderCoveragePages(zvreport_test::coverageFixture(), &pages, &error)) << error;
    // Points into pages, so pages must not change while the map is in use. Its keys come out
    // sorted, which fixes the order of the name list below.
    std::map<std::string, const std::string*> byName;
    for (const auto& page : pages) byName[page.first] = &page.second;
    EXPECT_EQ(pages.at(0).first, "index.html");
    std::vector<std::string> names;
    for (const auto& page : byName) names.push_back(page.first);
    EXPECT_EQ(names,
              (std::vector<std::string>{"class-1.html", "class-2.html", "class-3.html", "class-4.html",
                                        "class-5.html", "index.html", "package-1.html", "package-2.html",
                                        "package-3.html", "source-1.html", "source-3.html"}))
        << "no page for Ghost.java, whose source was not found";

    // Group 1 is the page and group 3 the line. The optional minus makes a link such as #L-1 match
    // and be checked; without it the whole link would be skipped.
    const std::regex link("href=\"([^\"#]*)(#L(-?[0-9]+))?\"");
    size_t links = 0;
    for (const auto& page : pages) {
        for (std::sregex_iterator it(page.second.begin(), page.second.end(), link), end; it != end;
             ++it, ++links) {
            std::string target = (*it)[1];
            auto found = byName.find(target);
            ASSERT_NE(found, byName.end()) << page.first << " links to " << target;
            if ((*it)[3].matched) {
                std::string anchor = "id=\"L" + (*it)[3].str() + "\"";
                EXPECT_NE(found->second->find(anchor), std::string::npos)
                    << page.first << " -> " << it->str();
            }
        }
    }
    // Without a lower bound, a pattern that matched nothing would let the loop above pass unseen.
    EXPECT_GT(links, 20u);
}

TEST(CoverageReport, ClassNamingASourceFileThePackageLacksWritesNothing) {
    zvreport::CoverageModel model = zvreport_test::coverageFixture();
    // This package has one source file, so 0 is its only valid index and 1 is the first past the
    // end.
    model.packages[2].classes[0].sourceFile = 1;
    zv_test::TempDirectory dir("coverage");
    std::string error;
    EXPECT_FALSE(zvreport::writeCoverageReport(model, dir / "out", &error));
    EXPECT_EQ(error, "class org.zed.Util names source file 1 of a package that has 1");
    // Not even the output folder may be left behind.
    EXPECT_NE(access((dir / "out").c_str(), F_OK), 0);
}

TEST(CoverageReport, PagesCarryNoMarkupFromNames) {
    std::vector<zvreport::ReportPage> pages;
    std::string error;
    ASSERT_TRUE(zvreport::renderCoveragePages(zvreport_test::coverageFixture(), &pages, &error)) << error;
    for (const auto& page : pages) {
        EXPECT_EQ(page.second.find("<img"), std::string::npos) << page.first;
        EXPECT_EQ(page.second.find("<b>"), std::string::npos) << page.first;
    }
}

}  // namespace
