// Merge in a real JVM: two coverage snapshots merged through the viewer's class, and the reason given
// when an input is missing.
#include <gtest/gtest.h>

#include "coverage_files.h"
#include "snapshot_files.h"
#include "zv_test/temp_directory.h"

using zvtest::CoverageClass;
using zvtest::CoverageInput;
using zvtest::CoverageMethod;

namespace {

TEST(MergeJni, TwoCoverageSnapshotsMergeIntoANewFile) {
    zv_test::TempDirectory dir("merge");
    // Both snapshots hold p/A.f()V, so its counts must add up, while p/B exists only in the second
    // and must be carried over unchanged.
    CoverageInput first, second;
    first.classes.push_back(CoverageClass{"p/A", {CoverageMethod{"f", "()V", 2, 5, 3, {{0, 3}, {1, 1}}}}});
    second.classes.push_back(CoverageClass{"p/A", {CoverageMethod{"f", "()V", 2, 5, 4, {{1, 2}}}}});
    second.classes.push_back(CoverageClass{"p/B", {CoverageMethod{"g", "(J)I", 1, 9, 1, {{0, 1}}}}});
    ASSERT_TRUE(zvtest::writeCoverageFile(dir / "first.zvc", first));
    ASSERT_TRUE(zvtest::writeCoverageFile(dir / "second.zvc", second));
    // The last input is named without its extension although the file on disk is second.zvc, so
    // this merge succeeds only if the name is completed.
    auto out = zvtest::runDriver("MergeDriver", {dir / "merged.zvc", dir / "first.zvc", dir / "second"});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], "merged " + dir / "merged.zvc");
    EXPECT_EQ(out[1], "nothing null No snapshots to merge");
    zvtest::CoverageSummary merged = zvtest::readCoverage(dir / "merged.zvc");
    EXPECT_EQ(merged.methods["p/A.f()V"].count, 7);
    EXPECT_EQ(merged.methods["p/A.f()V"].lineCounts, (std::map<int, int>{{0, 3}, {1, 3}}));
    EXPECT_EQ(merged.methods["p/B.g(J)I"].count, 1);
}

TEST(MergeJni, AMissingInputIsExplained) {
    zv_test::TempDirectory dir("merge");
    auto out = zvtest::runDriver("MergeDriver", {"-", dir / "absent.zvc"});
    // lineStarting picks the driver's own report, so its place in the output does not matter. The
    // same reason, without the prefix, has to be the very first line printed.
    EXPECT_EQ(zvtest::lineStarting(out, "failed"), "failed " + dir / "absent.zvc: file not found");
    EXPECT_EQ(out[0], dir / "absent.zvc: file not found") << "also printed, as the merge always did";
}

}  // namespace
