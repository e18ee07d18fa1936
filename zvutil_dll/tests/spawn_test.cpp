// Child processes: exit statuses as the child ended, 255 for a program that cannot run.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "ut_machine.h"
#include "zv_test/temp_directory.h"
#include "zv_test/text_file.h"

namespace {

// UT_Spawn gets no length, so the words are copied into a vector that a null pointer closes. The
// int returned is UT_Spawn's own answer; the child's exit status arrives separately through the
// pointer.
int run(std::initializer_list<const char*> words, int* status) {
    std::vector<char*> argv;
    for (const char* w : words) argv.push_back(const_cast<char*>(w));
    argv.push_back(nullptr);
    return UT_Spawn(argv.data(), status);
}

// In the signal row the shell kills itself with signal 15, giving 128 + 15 = 143. A missing
// program still returns 1 with status 255, just like a child that exits with 255.
TEST(Spawn, TheChildsExitStatusComesBack) {
    const struct {
        std::initializer_list<const char*> argv;
        int status;
    } cases[] = {
        {{"/bin/true"}, 0},
        {{"/bin/false"}, 1},
        {{"/bin/sh", "-c", "exit 42"}, 42},
        {{"/bin/sh", "-c", "exit 255"}, 255},
        {{"/bin/sh", "-c", "kill -TERM $$"}, 128 + 15},
        {{"/no/such/program"}, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.argv.begin());
        // No row expects -1, so a call that stores no status fails the comparison.
        int status = -1;
        EXPECT_EQ(run(c.argv, &status), 1);
        EXPECT_EQ(status, c.status);
    }
}

TEST(Spawn, ArgumentsReachTheProgramAsGiven) {
    zv_test::TempDirectory dir("spawn");
    const std::string out = dir / "out";
    int status = -1;
    // The shell takes the first word after the script as $0, here the output path, and the other
    // three as "$@". printf repeats its format for each argument, so a split blank, an expanded
    // star or a dropped empty word would change the text.
    ASSERT_EQ(run({"/bin/sh", "-c", "printf '%s|' \"$@\" > \"$0\"", out.c_str(), "a b", "*", ""}, &status),
              1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(zv_test::readText(out), "a b|*||");
}

TEST(Spawn, NoProgramIsNoChild) {
    int status = 7;
    char* empty[] = {nullptr};
    EXPECT_EQ(UT_Spawn(empty, &status), 0);
    EXPECT_EQ(UT_Spawn(nullptr, &status), 0);
    // Neither refused call may write to the status place.
    EXPECT_EQ(status, 7);
    EXPECT_EQ(run({"/bin/true"}, nullptr), 1) << "the status place may be left out";
}

}  // namespace
