// SystemInterface and its default-package twin in a real JVM: environment, searches, temporary names,
// starting programs with and without waiting, and the fixed answers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "snapshot_files.h"
#include "ut_machine.h"
#include "zv_test/child_process.h"
#include "zv_test/temp_directory.h"

using zvtest::runDriver;

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

TEST(SystemJni, EnvironmentThroughBothClasses) {
    // Arguments are pairs of a command and its operand, run in order in one JVM, so a getenv sees
    // what an earlier setenv stored. The word null stands for a Java null. The ZV_BAD literal is
    // split because b is a hex digit and would otherwise become part of the \xff escape.
    auto out = runDriver("SystemDriver", {"getenv",       "ZV_UNSET_VARIABLE",
                                          "getenv",       "null",
                                          "setenv",       "ZV_X=1",
                                          "getenv",       "ZV_X",
                                          "plain-setenv", "ZV_Y=two",
                                          "plain-getenv", "ZV_Y",
                                          "getenv",       "ZV_TEXT",
                                          "getenv",       "ZV_BAD",
                                          "setenv",       "NOEQUALS",
                                          "getenv",       "NOEQUALS"},
                         {"ZV_TEXT=Z\xc3\xa9\xf0\x9f\x98\x80",
                          "ZV_BAD=a\xff"
                          "b"});
    // Values are printed as code points, which keeps the console's encoding out of the comparison:
    // 49 is the character 1, and 128512 is one emoji, not two surrogates. Setting a text without
    // an equals sign reports done but creates no variable.
    std::vector<std::string> expected = {"getenv null",          "getenv null",
                                         "setenv done",          "getenv 49",
                                         "plain-setenv done",    "plain-getenv 116,119,111",
                                         "getenv 90,233,128512", "getenv 97,65533,98",
                                         "setenv done",          "getenv null"};
    EXPECT_EQ(out, expected) << "UTF-8 values arrive whole; a byte that is not UTF-8 becomes U+FFFD";
}

TEST(SystemJni, FilesAndProgramsAlongSearchPaths) {
    zv_test::TempDirectory dir("system");
    ASSERT_TRUE(dir.writeFile("one/readme", "x"));
    // Only tool gets execute permission. This is what makes the last two answers, true for tool
    // and false for data.txt, differ.
    ASSERT_TRUE(dir.writeFile("two/tool", "#!/bin/sh\n", 0755));
    ASSERT_TRUE(dir.writeFile("two/data.txt", "y"));
    // The slash of TempDirectory binds tighter than the plus, so this is the first directory, a
    // colon, and the second. Everything searched for lies in the second, so a search that stops
    // after one entry fails.
    std::string path = dir / "one" + ":" + dir / "two";
    auto out = runDriver("SystemDriver",
                         {"executable", "tool", "plain-executable", "tool", "executable", "nothing-like-it",
                          "find", "ZV_SEARCH", "data.txt", "plain-find", "ZV_SEARCH", "data.txt", "find",
                          "ZV_SEARCH", "null", "can", dir / "two/tool", "can", dir / "two/data.txt"},
                         {"PATH=" + path, "ZV_SEARCH=" + path});
    // The two searches answer differently: executable gives the directory that holds the program,
    // find gives the full path of the file. A miss, like a null name, gives null.
    std::vector<std::string> expected = {"executable " + dir / "two",
                                         "plain-executable " + dir / "two",
                                         "executable null",
                                         "find " + dir / "two/data.txt",
                                         "plain-find " + dir / "two/data.txt",
                                         "find null",
                                         "can true",
                                         "can false"};
    EXPECT_EQ(out, expected);
}

TEST(SystemJni, TemporaryNamesAndTheFixedAnswers) {
    zv_test::TempDirectory dir("system");
    auto out = runDriver(
        "SystemDriver",
        {"temp", dir.path(), "plain-temp", dir.path(), "version", "debug", "plain-debug", "windows", "java2"},
        {"JAVA_HOME=" ZVNATIVE_JAVA_HOME, "ZORVAK_USER_JAVA_HOME="});
    // Nine arguments but seven lines, as only the two temp commands take an operand. The size is
    // asserted because the checks below index the lines directly.
    ASSERT_EQ(out.size(), 7u);
    for (int i : {0, 1}) {
        std::string name = out[i].substr(out[i].find(' ') + 1);
        // rfind with position 0 can match only at the start, so this tests for a prefix: the name
        // must lie in the requested directory and begin with ZVR.
        EXPECT_EQ(name.rfind(dir / "ZVR", 0), 0u) << out[i];
        EXPECT_TRUE(exists(name)) << "the name is taken by a new file: " << name;
    }
    EXPECT_EQ(out[2], "version 2.8");
    EXPECT_EQ(out[3], "debug false");
    EXPECT_EQ(out[4], "plain-debug false");
    EXPECT_EQ(out[5], "windows false 0 []");
    EXPECT_EQ(out[6], "java2 " ZVNATIVE_JAVA_HOME "/bin/java");
}

// The store lies beside the directory of the first libzvutil.so along LD_LIBRARY_PATH: a copy of the
// library in a temporary directory puts it there, for the child that writes it and for the viewer's VM
// (which then loads that copy) alike.
TEST(SystemJni, SettingsStoreValuesAndMissingKeys) {
    zv_test::TempDirectory dir("system");
    dir.makeDirectories("lib");
    ASSERT_TRUE(std::filesystem::copy_file(ZVNATIVE_LIBRARY_DIR "/libzvutil.so", dir / "lib/libzvutil.so"));
    std::string libraries = "LD_LIBRARY_PATH=" + dir / "lib";
    // The child process changes its own environment, so the test process keeps its library path.
    // putenv stores the pointer and does not copy the text, so libraries must stay alive and
    // unmoved while the child uses it.
    zv_test::expectClean(zv_test::runInChild([&] {
        putenv(&libraries[0]);
        CHILD_CHECK(UT_SetRegistryValue(2, "Software\\Zorvak", "Directory", "/opt/zv") == 1);
        // A null name stores the value of the key itself. The driver reads it back by passing null
        // as the name.
        CHILD_CHECK(UT_SetRegistryValue(1, "Software\\Zorvak", nullptr, "machine-wide") == 1);
        return 0;
    }));
    // Confirms that the store was written beside lib, in the temporary directory. Without it, a
    // null from the viewer could also mean that the child had written elsewhere.
    ASSERT_FALSE(zv_test::readText(dir / ".registry").empty());
    auto out = runDriver(
        "SystemDriver",
        {"registry", "2", "Software\\Zorvak", "Directory", "registry", "1", "Software\\Zorvak", "null",
         "registry", "2", "Software\\Zorvak", "Missing", "registry", "3", "Nowhere", "null"},
        {libraries});
    // The first two answers show that the numbers 1 and 2 select separate stores for the same key.
    // A missing name under an existing key and a wholly unknown key both give null.
    std::vector<std::string> expected = {"registry /opt/zv", "registry machine-wide", "registry null",
                                         "registry null"};
    EXPECT_EQ(out, expected);
}

TEST(SystemJni, TheCycleClockRunsFromTheFirstCall) {
    auto out = runDriver("SystemDriver", {"cycles"});
    EXPECT_EQ(zvtest::lineStarting(out, "cycles"), "cycles true true")
        << "cycles pass while the viewer sleeps";
    std::string rate = zvtest::lineStarting(out, "cycle rate ");
    ASSERT_FALSE(rate.empty());
    // The prefix "cycle rate " is 11 characters long, so the number starts at position 11.
    double perSecond = std::stod(rate.substr(11));
    EXPECT_GT(perSecond, 1e8) << "a clock of at least 100 MHz";
    // The upper bound catches a rate in the wrong unit or one measured over too short a time,
    // which the lower bound would let through.
    EXPECT_LT(perSecond, 1e11);
}

TEST(SystemJni, ProgramsStartInTheirDirectoryWithOrWithoutWaiting) {
    zv_test::TempDirectory dir("system");
    ASSERT_TRUE(dir.writeFile("three.sh", "#!/bin/sh\nexit 3\n", 0755));
    // The script writes its two arguments to a file named by the first. The name is relative, so
    // where the file appears reveals the working directory, and its content shows how the argument
    // string was split.
    ASSERT_TRUE(dir.writeFile("mark.sh", "#!/bin/sh\necho \"$1 $2\" > \"$1\"\n", 0755));
    ASSERT_TRUE(dir.writeFile("work/.keep", ""));
    // Each command takes three operands: the program, its arguments as one string, and the working
    // directory or null. The two spaces in "started  y" check that a run of spaces separates words
    // without creating an empty one.
    auto out = runDriver("SystemDriver", {"wait",          dir / "three.sh", "",           "null",
                                          "plain-wait",    dir / "three.sh", "",           "null",
                                          "wait",          dir / "mark.sh",  "waited x",   dir / "work",
                                          "execute",       dir / "mark.sh",  "started  y", dir / "work",
                                          "plain-execute", dir / "mark.sh",  "twin z",     dir / "work",
                                          "execute",       dir / "none",     "a",          "null"});
    // The exit code sits in the upper byte of the wait status, so 3 becomes 3 * 256 = 768. execute
    // answers 0 even for a program that does not exist, so its result does not tell whether the
    // start succeeded.
    std::vector<std::string> expected = {"wait 768",  "plain-wait 768",  "wait 0",
                                         "execute 0", "plain-execute 0", "execute 0"};
    EXPECT_EQ(out, expected) << "the shell's wait status for exit code 3; starting returns at once";
    // This file can be read at once, since wait returned only after the script had ended.
    EXPECT_EQ(zv_test::readText(dir / "work/waited"), "waited x\n") << "run in the working directory";
    // The two programs started without waiting may still be running, so their files are polled
    // every 10 ms, up to 500 times or about 5 seconds. If one never appears, the loop ends and the
    // comparisons below report it.
    for (int i = 0; i < 500 && !(exists(dir / "work/started") && exists(dir / "work/twin")); ++i)
        usleep(10000);
    EXPECT_EQ(zv_test::readText(dir / "work/started"), "started y\n") << "words split at spaces";
    EXPECT_EQ(zv_test::readText(dir / "work/twin"), "twin z\n");
}

}  // namespace
