// The report fuzzer's inputs replayed in the normal and sanitizer test runs: every seed is a snapshot
// its reader accepts and renders, and every kept regression (a file in fuzz/regressions, when there
// are any) is read by all three readers without harm.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coverage_report.h"
#include "coverage_snapshot.h"
#include "flame_graph_report.h"
#include "heap_report.h"
#include "heap_snapshot.h"
#include "profile_snapshot.h"
#include "zv_test/fuzz_inputs.h"

namespace {

// Which readers accepted the file: "p", "c", "h" in that order.
std::string readAll(const std::string& path) {
    std::string accepted, error, page;
    zvreport::ProfileModel profile;
    if (zvreport::loadProfileSnapshot(path, &profile, &error)) {
        EXPECT_TRUE(zvreport::renderFlameGraphPage(profile, &page, &error)) << path << ": " << error;
        accepted += "p";
    }
    zvreport::CoverageModel coverage;
    if (zvreport::loadCoverageSnapshot(path, zvreport::SourceFolder(""), &coverage, &error)) {
        std::vector<zvreport::ReportPage> pages;
        EXPECT_TRUE(zvreport::renderCoveragePages(coverage, &pages, &error)) << path << ": " << error;
        accepted += "c";
    }
    zvreport::HeapModel heap;
    if (zvreport::loadHeapSnapshot(path, &heap, &error)) {
        EXPECT_TRUE(zvreport::renderHeapPage(heap, &page, &error)) << path << ": " << error;
        accepted += "h";
    }
    return accepted;
}

TEST(ReportFuzzInputs, SeedsAreAcceptedByTheirReaderAloneAndRegressionsReadWithoutHarm) {
    std::vector<std::string> seeds = zv_test::inputFiles(ZV_REPORT_FUZZ "/seeds");
    ASSERT_EQ(seeds.size(), 3u);
    for (const std::string& seed : seeds) {
        std::string extension = seed.substr(seed.rfind('.'));
        std::string expected = extension == ".zvp" ? "p" : extension == ".zvc" ? "c" : "h";
        EXPECT_EQ(readAll(seed), expected) << seed;
    }
    for (const std::string& input : zv_test::inputFiles(ZV_REPORT_FUZZ "/regressions")) readAll(input);
}

}  // namespace
