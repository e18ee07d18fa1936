/*
 * Runs the path searches over a small tree of files built anew for each test, with the searched
 * variables and, where relative names matter, the current directory set for that test. Answers of
 * UT_FindFile and UT_FindExePath are read and left alone, while those of UT_FindExeHome and
 * UT_GetJava2Path are freed by the caller. The helpers text and took keep these two ownership
 * rules apart, so they are not interchangeable.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ut_file.h"
#include "zv_test/temp_directory.h"

using zv_test::CurrentDirectory;
using zv_test::ScopedEnv;
using zv_test::TempDirectory;

namespace {

// Maps null to a printable marker, because building a std::string from a null pointer is
// undefined. The answer is not freed.
std::string text(const char* answer) {
    return answer ? answer : "<null>";
}

// For answers the caller owns: the text is copied before the free, and a null answer passes
// through since free accepts null.
std::string took(char* answer) {
    std::string result = text(answer);
    free(answer);
    return result;
}

class FileSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes googletest skip the test body, so no test goes on to
        // write or search below an empty root.
        ASSERT_FALSE(tree.path().empty());
        tree.writeFile("tools/zvprobe", "x");
        tree.writeFile("first/both", "1");
        tree.writeFile("second/both", "2");
        tree.makeDirectories("dironly/zvprobe");
        tree.writeFile("local.txt", "here");
        // The two files differ in what matters by their mode: runme has the execute bits and plain
        // lacks them, so plain exists but must be refused as a program.
        tree.writeFile("bin/runme", "#!/bin/sh\n", 0755);
        tree.writeFile("bin/plain", "data", 0644);
        tree.writeFile("base/sub/prog", "#!/bin/sh\n", 0755);
        // The name tool exists both in base/rel and in base itself, so the answer reveals whether
        // a PATH entry or the fallback to the base supplied it.
        tree.writeFile("base/rel/tool", "#!/bin/sh\n", 0755);
        tree.writeFile("base/tool", "#!/bin/sh\n", 0755);
    }
    TempDirectory tree;
};

TEST_F(FileSearch, FindFileWalksTheListFromTheCurrentDirectory) {
    // Relative entries such as tools, and the fallback to the bare name, resolve only because the
    // tree's root is the current directory. The expected answers are absolute all the same.
    CurrentDirectory inside(tree.path());
    struct Case {
        std::string list;
        const char* file;
        std::string expected;
    };
    // The name both lies in two directories, so swapping the list's order must swap the answer. An
    // empty list still reaches the fallback, unlike an unset variable, which answers null.
    const Case cases[] = {
        {"/bin:tools", "zvprobe", tree / "tools/zvprobe"},
        {"first:second", "both", tree / "first/both"},
        {"second:first", "both", tree / "second/both"},
        {"dironly:tools", "zvprobe", tree / "tools/zvprobe"},  // a directory of that name is no file
        {tree / "second", "both", tree / "second/both"},
        {"nowhere", "local.txt", tree / "local.txt"},  // fallback: the name itself from the current directory
        {"nowhere", "missing", "<null>"},
        {"", "local.txt", tree / "local.txt"},
    };
    for (const Case& c : cases) {
        ScopedEnv env("ZV_TEST_SEARCH", c.list);
        EXPECT_EQ(text(UT_FindFile("ZV_TEST_SEARCH", c.file)), c.expected) << c.list << " / " << c.file;
    }
}

TEST_F(FileSearch, FindFileAlongPathTakesRelativeEntriesFromTheCurrentDirectory) {
    CurrentDirectory inside(tree.path());
    ScopedEnv env("PATH", "/bin:tools");
    EXPECT_EQ(text(UT_FindFile("PATH", "zvprobe")), tree / "tools/zvprobe");
}

TEST_F(FileSearch, FindFileAnswersNullWithoutTheVariable) {
    CurrentDirectory inside(tree.path());
    // The variable is unset here, yet local.txt does exist in the current directory: the null
    // answer shows that the fallback is not tried without a list.
    ScopedEnv env("ZV_TEST_SEARCH", nullptr);
    EXPECT_EQ(UT_FindFile("ZV_TEST_SEARCH", "local.txt"), nullptr);
}

TEST_F(FileSearch, AbsoluteNameFallsBackToItself) {
    ScopedEnv env("ZV_TEST_SEARCH", "nowhere");
    std::string absolute = tree / "local.txt";
    EXPECT_EQ(text(UT_FindFile("ZV_TEST_SEARCH", absolute.c_str())), absolute);
}

// A candidate longer than the 1024-byte answer is skipped, never cut and never written past.
TEST_F(FileSearch, CandidateLongerThanTheBufferIsSkipped) {
    // One letter plus six parts of 201 characters gives 1207, past the 1024-byte answer even
    // before the tree's root is added. Each part is 200 letters, within the usual 255-byte limit
    // on a file name.
    std::string deep = "d";
    for (int i = 0; i < 6; ++i) deep += "/" + std::string(200, 'a' + i);
    tree.writeFile(deep + "/both", "deep");
    ASSERT_GT((tree / deep).size(), (size_t)UT_FIND_FILE_BUFFER_SIZE);
    // The overlong candidate really exists and comes first, so getting the second entry's file
    // proves that the search moved on instead of stopping.
    ScopedEnv env("ZV_TEST_SEARCH", tree / deep + ":" + tree / "second");
    EXPECT_EQ(text(UT_FindFile("ZV_TEST_SEARCH", "both")), tree / "second/both");
}

TEST_F(FileSearch, FindExePathIsTheDirectoryOfTheFind) {
    CurrentDirectory inside(tree.path());
    ScopedEnv env("ZV_TEST_SEARCH", "/nonexistent:tools");
    EXPECT_EQ(text(UT_FindExePath("ZV_TEST_SEARCH", "zvprobe")), tree / "tools");
    // This name is found by the fallback, not through the list, so its directory is the current
    // one.
    EXPECT_EQ(text(UT_FindExePath("ZV_TEST_SEARCH", "local.txt")), tree.path());
    EXPECT_EQ(UT_FindExePath("ZV_TEST_SEARCH", "missing"), nullptr);
}

TEST_F(FileSearch, FindExeHomeResolvesProgramsAgainstTheBase) {
    CurrentDirectory inside(tree.path());
    struct Case {
        const char* what;
        std::string program;
        const char* base;
        std::string path;
        std::string expected;
    };
    const std::string absoluteBase = tree / "base/sub";
    // The form of the program name picks the route. An absolute name is tested as it is, one with
    // a slash is joined to the base (or to the current directory when the base is null), and a
    // bare name goes through PATH and then the base. With base "base", the entry rel means
    // base/rel, so that tool wins; with only /nonexistent on PATH, base/tool is left.
    const Case cases[] = {
        {"absolute program", tree / "bin/runme", nullptr, "", tree / "bin"},
        {"absolute but not executable", tree / "bin/plain", nullptr, "", "<null>"},
        {"slash: relative to the base", "sub/prog", "base", "", tree / "base/sub"},
        {"slash: relative to the current directory", "bin/runme", nullptr, "", tree / "bin"},
        {"PATH with a relative entry from the base", "tool", "base", "/nonexistent:rel", tree / "base/rel"},
        {"PATH with an absolute entry", "runme", "base", tree / "bin", tree / "bin"},
        {"not on PATH: the base", "tool", "base", "/nonexistent", tree / "base"},
        {"nowhere executable", "plain", "bin", "/nonexistent", "<null>"},
        {"absolute base", "prog", absoluteBase.c_str(), "/nonexistent", tree / "base/sub"},
    };
    for (const Case& c : cases) {
        ScopedEnv env("PATH", c.path);
        EXPECT_EQ(took(UT_FindExeHome(c.program.c_str(), c.base)), c.expected) << c.what;
    }
}

TEST_F(FileSearch, KindsOfPath) {
    struct Case {
        std::string path;
        int file, directory, executable;
    };
    // A directory with search permission also counts as executable, so UT_IsExecutable alone does
    // not tell a program from a directory.
    const Case cases[] = {
        {tree / "local.txt", 1, 0, 0},
        {tree / "bin/runme", 1, 0, 1},
        {tree / "bin", 0, 1, 1},
        {tree / "missing", 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UT_IsFile(c.path.c_str()), c.file) << c.path;
        EXPECT_EQ(UT_IsDirectory(c.path.c_str()), c.directory) << c.path;
        EXPECT_EQ(UT_IsExecutable(c.path.c_str()), c.executable) << c.path;
    }
    EXPECT_EQ(UT_IsFile(nullptr), 0);
}

TEST_F(FileSearch, JavaIsLookedForInTheUserHomeThenJavaHomeThenPath) {
    tree.writeFile("user/bin/java", "#!/bin/sh\n", 0755);
    tree.writeFile("home/bin/java", "#!/bin/sh\n", 0755);
    tree.writeFile("onpath/java", "#!/bin/sh\n", 0755);
    tree.writeFile("notexec/bin/java", "data", 0644);
    struct Case {
        const char* what;
        const char* user;
        const char* home;
        const char* path;
        std::string expected;
    };
    // The cases keep only pointers into these strings, so the strings must outlive the loop.
    std::string user = tree / "user", home = tree / "home", onpath = tree / "onpath",
                notexec = tree / "notexec";
    const Case cases[] = {
        {"user home first", user.c_str(), home.c_str(), onpath.c_str(), tree / "user/bin/java"},
        {"then the java home", nullptr, home.c_str(), onpath.c_str(), tree / "home/bin/java"},
        {"a java that cannot run is passed over", notexec.c_str(), nullptr, onpath.c_str(),
         tree / "onpath/java"},
        {"then PATH", nullptr, nullptr, onpath.c_str(), tree / "onpath/java"},
        {"none", nullptr, nullptr, "/nonexistent", "<null>"},
    };
    for (const Case& c : cases) {
        // All three variables are set on every pass, with null meaning unset, so a Java installed
        // on the test machine cannot answer in place of the tree's.
        ScopedEnv u("ZORVAK_USER_JAVA_HOME", c.user), h("JAVA_HOME", c.home), p("PATH", c.path);
        EXPECT_EQ(took(UT_GetJava2Path()), c.expected) << c.what;
    }
}

}  // namespace
