// Where the reference clients write: base names, whole files under names no file has, no temporary
// left behind, and a directory that cannot be written.
#include "output_place.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include "zv_test/temp_directory.h"
#include "zv_test/text_file.h"

namespace {

// Sorted because readdir promises no order, which lets a test compare the whole listing at once.
std::vector<std::string> entries(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(OutputPlace, BaseNamesLoseDirectoriesAndExtension) {
    EXPECT_EQ(zvclient::baseName("/a/b/run.zvp"), "run");
    EXPECT_EQ(zvclient::baseName("run"), "run");
    // Only the last extension goes, and the dot in the directory name plays no part: "run.x.y"
    // becomes "run.x".
    EXPECT_EQ(zvclient::baseName("dir.d/run.x.y"), "run.x");
    // A leading dot starts the name and is no extension; otherwise nothing would remain.
    EXPECT_EQ(zvclient::baseName(".hidden"), ".hidden");
}

TEST(OutputPlace, NewFilesTakeTheFirstFreeNameAndLeaveNoTemporary) {
    zv_test::TempDirectory dir("output-place");
    zvclient::OutputPlace place{dir.path(), "run"};
    std::string why;
    EXPECT_EQ(zvclient::writeNewTextFile(place, ".zvt", "one\n", &why), dir / "run.zvt") << why;
    // The same place is used three times, so each call has to step past the names already taken:
    // run, run_1, run_2.
    EXPECT_EQ(zvclient::writeNewTextFile(place, ".zvt", "two\n", &why), dir / "run_1.zvt") << why;
    EXPECT_EQ(zvclient::writeNewTextFile(place, ".zvt", "three\n", &why), dir / "run_2.zvt") << why;
    EXPECT_EQ(zv_test::readText(dir / "run.zvt"), "one\n") << "an existing file is never overwritten";
    EXPECT_EQ(zv_test::readText(dir / "run_2.zvt"), "three\n");
    // Comparing the full listing also catches a temporary file under whatever name.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"run.zvt", "run_1.zvt", "run_2.zvt"}));
}

TEST(OutputPlace, AnUnwritableDirectoryGivesTheReason) {
    // Directories cannot be created under /proc even by root, so the failure does not depend on
    // who runs the test.
    zvclient::OutputPlace place{"/proc/zv-no-such-directory", "run"};
    std::string why;
    EXPECT_EQ(zvclient::writeNewTextFile(place, ".zvt", "x", &why), "");
    EXPECT_NE(why.find("/proc/zv-no-such-directory"), std::string::npos) << why;
}

}  // namespace
