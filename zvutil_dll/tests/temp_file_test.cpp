/*
 * Checks the temporary file maker by both of its results, the name written to the caller's buffer
 * and the file found on disk. Each test works in fresh directories, so whatever appears in them
 * came from the call under test. Success is checked with a given and with a null directory,
 * failure with a short buffer and a missing directory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ut_file.h"
#include "zv_test/temp_directory.h"

using zv_test::CurrentDirectory;
using zv_test::ScopedEnv;
using zv_test::TempDirectory;

namespace {

std::string baseName(const std::string& path) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so a bare name comes back whole.
    return path.substr(path.rfind('/') + 1);
}

TEST(TempFileName, CreatesAPrivateFileInTheGivenDirectoryAndLeavesTmpdirAlone) {
    TempDirectory dir, elsewhere;
    // TMPDIR names a different existing directory, so a file made there by mistake would show in
    // the path.
    ScopedEnv tmpdir("TMPDIR", elsewhere.path());
    char first[256], second[256];
    ASSERT_EQ(UT_GetTempFileName(dir.path().c_str(), first, sizeof first), first);
    ASSERT_EQ(UT_GetTempFileName(dir.path().c_str(), second, sizeof second), second);
    for (const char* name : {first, second}) {
        std::string path(name);
        EXPECT_EQ(path.rfind(dir.path() + "/", 0), 0u) << path << ": the given directory wins over TMPDIR";
        EXPECT_EQ(baseName(path).rfind("ZVR", 0), 0u) << path;
        struct stat st;
        ASSERT_EQ(stat(name, &st), 0) << "the file exists as soon as it is named";
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // The mask drops the file type bits; 0600 means read and write for the owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_STRNE(first, second);
    EXPECT_STREQ(getenv("TMPDIR"), elsewhere.path().c_str());
}

TEST(TempFileName, NullDirectoryMeansTheCurrentOne) {
    TempDirectory dir;
    CurrentDirectory inside(dir.path());
    char name[256];
    UT_GetTempFileName(nullptr, name, sizeof name);
    ASSERT_NE(name[0], '\0');
    EXPECT_EQ(baseName(name).rfind("ZVR", 0), 0u);
    EXPECT_EQ(UT_IsFile((dir / baseName(name)).c_str()), 1);
}

TEST(TempFileName, FailureLeavesAnEmptyTextAndNoFile) {
    TempDirectory dir;
    char small[8];
    // Filled with 'x' so that an empty text can only come from the call.
    memset(small, 'x', sizeof small);
    UT_GetTempFileName(dir.path().c_str(), small, sizeof small);
    EXPECT_STREQ(small, "") << "the name cannot fit";
    // nftw visits the directory itself at level 0 and its entries from level 1. A nonzero answer
    // stops the walk and becomes nftw's result, so 0 means the directory is empty.
    auto stopAtAnyEntry = [](const char*, const struct stat*, int, struct FTW* f) -> int {
        return f->level > 0;
    };
    EXPECT_EQ(nftw(dir.path().c_str(), stopAtAnyEntry, 4, 0), 0) << "no file may be left behind";
    char name[256];
    UT_GetTempFileName((dir / "missing").c_str(), name, sizeof name);
    EXPECT_STREQ(name, "");
}

}  // namespace
