// Snapshot names. Sequences that depend on the process-wide counter for unnamed snapshots run in a
// fresh child process each.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "ut_error.h"
#include "ut_snapshot.h"
#include "zv_test/child_process.h"
#include "zv_test/temp_directory.h"

namespace {

// Checks how a snapshot gets a file name that is not yet taken. This helper lets UT_GrabFile
// create the file, closes it and returns the name without its directory; the file stays on disk,
// so later calls have to step past it. The kind decides the ending, the preferred name goes before
// the plain one, and without either the default name is used with a count shared by the whole
// process. The later tests call UT_MakeSnapshotName itself to reach its counter and its limits.
std::string grab(const std::string& dir, const char* name, const char* preferred, int kind, int exactFirst) {
    int id = 0;
    const char* path = UT_GrabFile(dir.c_str(), name, preferred, &id, kind, exactFirst);
    if (path == nullptr) return "(null)";
    // The path is copied before the file is closed, so the result does not depend on memory held
    // by the library.
    std::string result = path;
    UT_CloseFile(id);
    return result.substr(dir.size() + 1);
}

TEST(SnapshotNaming, UnnamedProfilesCountUpFromOne) {
    zv_test::TempDirectory dir("naming");
    zv_test::ChildResult r = zv_test::runInChild([&] {
        CHILD_CHECK(grab(dir.path(), nullptr, nullptr, 1, 0) == "snapshot_1.zvp");
        // Empty names count as no name at all and draw on the same counter; so does another kind
        // in the next line.
        CHILD_CHECK(grab(dir.path(), "", "", 1, 0) == "snapshot_2.zvp");
        CHILD_CHECK(grab(dir.path(), nullptr, nullptr, 7, 0) == "snapshot_3.zvp");
        return 0;
    });
    zv_test::expectClean(r);
}

TEST(SnapshotNaming, AnUnnamedSnapshotSkipsNamesThatAreTaken) {
    zv_test::TempDirectory dir("naming");
    dir.writeFile("snapshot_1.zvh", "");
    dir.writeFile("snapshot_2.zvh", "");
    zv_test::ChildResult r = zv_test::runInChild([&] {
        CHILD_CHECK(grab(dir.path(), nullptr, nullptr, 2, 0) == "snapshot_3.zvh");
        // The exact-first flag has no effect on an unnamed snapshot: it is numbered and goes on
        // from the last one.
        CHILD_CHECK(grab(dir.path(), nullptr, nullptr, 2, 1) == "snapshot_4.zvh");
        return 0;
    });
    zv_test::expectClean(r);
}

TEST(SnapshotNaming, ANamedCoverageSnapshotIsExactFirstThenNumbered) {
    zv_test::TempDirectory dir("naming");
    EXPECT_EQ(grab(dir.path(), nullptr, "x", 3, 1), "x.zvc");
    EXPECT_EQ(grab(dir.path(), nullptr, "x", 3, 1), "x_1.zvc");
    // x.zvc and x_1.zvc exist from the calls above, so the search ends at 2.
    EXPECT_EQ(grab(dir.path(), "x", "", 3, 1), "x_2.zvc")
        << "the name serves when no preferred name is given";
    EXPECT_EQ(grab(dir.path(), "y", "x", 3, 0), "x_3.zvc") << "the preferred name wins over the name";
    // Numbering begins again at 1 for a new name, so these cases need no child process.
    EXPECT_EQ(grab(dir.path(), "y", "z", 3, 0), "z_1.zvc") << "without the flag even the first is numbered";
}

TEST(SnapshotNaming, TheCallersCounterIsAdvancedPastTheNameFound) {
    zv_test::TempDirectory dir("naming");
    dir.writeFile("r_5.zvp", "");
    // r_5.zvp is taken, so 6 is used and the counter is left at 7, the next number to try.
    int counter = 5;
    const char* name = UT_MakeSnapshotName(dir.path().c_str(), "r", ".zvp", &counter, 0);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name), dir / "r_6.zvp");
    EXPECT_EQ(counter, 7);
    name = UT_MakeSnapshotName(nullptr, "r", ".zvp", nullptr, 0);
    EXPECT_STREQ(name, "r_1.zvp") << "no directory, no counter place: from 1";
}

TEST(SnapshotNaming, ANameThatCannotFitTheBufferIsRefused) {
    const std::string longDir(1020, 'd');
    // The directory with its slash, the name and the ending make 1020 + 1 + 1 + 4 = 1026 bytes.
    // The error text quotes the first 64 bytes of it.
    EXPECT_EQ(UT_MakeSnapshotName(longDir.c_str(), "x", ".zvc", nullptr, 1), nullptr);
    EXPECT_STREQ(UT_ErrorMessage(),
                 ("Snapshot name is longer than 1023 bytes: " + std::string(64, 'd') + "...").c_str());
    // A base too long for the buffer on its own falls back to the default name.
    const std::string longBase(1012, 'b');
    zv_test::TempDirectory dir("naming");
    // Without a directory the name is relative, so the test moves to an empty one where stray
    // files cannot affect the outcome.
    zv_test::CurrentDirectory inside(dir.path());
    const char* name = UT_MakeSnapshotName(nullptr, longBase.c_str(), ".zvc", nullptr, 1);
    ASSERT_NE(name, nullptr);
    // rfind from position 0 tests for a prefix.
    EXPECT_EQ(std::string(name).rfind("snapshot", 0), 0u) << name;
}

TEST(SnapshotNaming, RunningOutOfNumbersEndsTheProcess) {
    zv_test::TempDirectory dir("naming");
    dir.writeFile("x_9999.zvc", "");
    zv_test::ChildResult r = zv_test::runInChild([&] {
        int counter = 9999;
        // The plain x.zvc is free and the flag is set, yet it is not chosen: with the counter at
        // 9999 the search goes to x_9999.zvc, which is taken, and 10000 is past the limit. The
        // process then exits with status 1, hence the child.
        UT_MakeSnapshotName(dir.path().c_str(), "x", ".zvc", &counter, 1);
        return 0;
    });
    EXPECT_TRUE(r.exited && r.status == 1) << r.describe();
    EXPECT_EQ(r.err, "Too many snapshots (10000) in working directory\n");
}

TEST(SnapshotNaming, TenFailedCreationsGiveUp) {
    zv_test::TempDirectory dir("naming");
    testing::internal::CaptureStderr();
    // The directory does not exist, so names look free but no file can be created under them. The
    // limit on attempts is what ends the loop.
    EXPECT_EQ(grab(dir / "missing", nullptr, "x", 3, 1), "(null)");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open snapshot file after 10 attempts\n");
}

}  // namespace
