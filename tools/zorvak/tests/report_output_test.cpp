// Publishing reports: a page or a folder appears whole or not at all, and nothing temporary is left.
#include "report_output.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "zv_test/temp_directory.h"
#include "zv_test/text_file.h"

namespace {

// Checks publishFile() and publishFolder() directly, without running the tool. Each test prepares
// a fresh temporary folder, publishes into it, then lists both the target and its parent with this
// helper, since a staging file or folder left beside the target would be seen only in the parent.
// A folder that cannot be opened is reported as an empty set.
std::set<std::string> entries(const std::string& dir) {
    std::set<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return names;
    for (dirent* e; (e = readdir(d)) != nullptr;) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.insert(name);
    }
    closedir(d);
    return names;
}

TEST(ReportOutput, FileReplacesAnOldReportAndLeavesNothingElse) {
    zv_test::TempDirectory dir("report");
    ASSERT_TRUE(dir.writeFile("out.html", "old"));
    std::string error;
    ASSERT_TRUE(zvreport::publishFile(dir / "out.html", "new page", &error)) << error;
    EXPECT_EQ(zv_test::readText(dir / "out.html"), "new page");
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"out.html"});
    struct stat st;
    ASSERT_EQ(stat((dir / "out.html").c_str(), &st), 0);
    // The mask covers the read bits of group and others. Mode 0644 gives 0044 and passes, while
    // 0600, the mode mkstemp gives a file, yields 0 and fails.
    EXPECT_NE(st.st_mode & 0044, 0u) << "a report is readable by others as any new file";
}

TEST(ReportOutput, FileInAMissingFolderFailsWithTheReason) {
    zv_test::TempDirectory dir("report");
    std::string error;
    EXPECT_FALSE(zvreport::publishFile(dir / "missing/out.html", "page", &error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    // The missing parent must not be created as a side effect either.
    EXPECT_TRUE(entries(dir.path()).empty());
}

TEST(ReportOutput, FolderIsCreatedWhole) {
    zv_test::TempDirectory dir("report");
    std::string error;
    ASSERT_TRUE(zvreport::publishFolder(dir / "cov", {{"index.html", "i"}, {"a.html", "a"}}, &error))
        << error;
    EXPECT_EQ(entries(dir / "cov"), (std::set<std::string>{"a.html", "index.html"}));
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"cov"}) << "no staging folder is left";
}

// Publishing into an existing folder merges: pages of the same name are replaced, new ones are
// added, and files the report does not own stay.
TEST(ReportOutput, ExistingFolderGetsItsPagesReplacedAndKeepsOtherFiles) {
    zv_test::TempDirectory dir("report");
    ASSERT_TRUE(dir.writeFile("cov/index.html", "old"));
    ASSERT_TRUE(dir.writeFile("cov/notes.txt", "mine"));
    std::string error;
    ASSERT_TRUE(zvreport::publishFolder(dir / "cov", {{"index.html", "new"}, {"b.html", "b"}}, &error))
        << error;
    EXPECT_EQ(zv_test::readText(dir / "cov/index.html"), "new");
    EXPECT_EQ(zv_test::readText(dir / "cov/notes.txt"), "mine");
    EXPECT_EQ(entries(dir / "cov"), (std::set<std::string>{"b.html", "index.html", "notes.txt"}));
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"cov"});
}

TEST(ReportOutput, FolderWhereAFileStandsFailsAndLeavesNothing) {
    zv_test::TempDirectory dir("report");
    ASSERT_TRUE(dir.writeFile("cov", "a file"));
    std::string error;
    EXPECT_FALSE(zvreport::publishFolder(dir / "cov", {{"index.html", "i"}}, &error));
    // Only some reason is required here; its wording is left open.
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(zv_test::readText(dir / "cov"), "a file");
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"cov"});
}

TEST(ReportOutput, PageNamesThatWouldLeaveTheFolderAreRefused) {
    zv_test::TempDirectory dir("report");
    std::string error;
    // Covers a climb to the parent, a subfolder and a leading dot.
    for (const char* name : {"../x.html", "sub/x.html", ".hidden", ""}) {
        EXPECT_FALSE(zvreport::publishFolder(dir / "cov", {{name, "x"}}, &error)) << name;
    }
    // Even the target folder must be absent, so the names have to be refused before cov is
    // created.
    EXPECT_TRUE(entries(dir.path()).empty());
}

}  // namespace
