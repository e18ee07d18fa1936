// The machine description against what the system itself says.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "ut_machine.h"
#include "ut_timing.h"
#include "zv_test/child_process.h"
#include "zv_test/temp_directory.h"

namespace {

// The caller owns these four strings but not the record around them, which lives on the test's
// stack.
void freeInfo(UT_ComputerInfo& info) {
    free(info.hostName);
    free(info.machine);
    free(info.operatingSystem);
    free(info.locale);
}

TEST(MachineInfo, DescribesThisMachine) {
    // LC_ALL outranks LC_CTYPE, so it must be unset or the tester's own setting would decide the
    // locale checked below.
    zv_test::ScopedEnv all("LC_ALL", nullptr);
    zv_test::ScopedEnv ctype("LC_CTYPE", "de_DE.UTF-8");
    UT_ComputerInfo info;
    ASSERT_EQ(UT_GetComputerInfo(&info), &info);
    char host[256];
    gethostname(host, sizeof host);
    struct utsname system;
    uname(&system);
    EXPECT_STREQ(info.hostName, host);
    EXPECT_STREQ(info.machine, system.machine);
    EXPECT_STREQ(info.operatingSystem, "Linux");
    EXPECT_EQ(info.reserved, nullptr);
    // The release is only the leading number, since atoi stops at the first character that is no
    // digit: a system release of "5.15.0" gives 5.
    EXPECT_EQ(info.release, atoi(system.release));
    EXPECT_GT(info.release, 0);
    EXPECT_EQ(info.clockRate, UT_GetClockRate());
    EXPECT_STREQ(info.locale, "de_DE.UTF-8");
    EXPECT_EQ(info.supportedTimings, UT_GetSupportedTimings());
    freeInfo(info);
}

TEST(MachineInfo, TheLocaleFollowsTheEnvironmentsPrecedence) {
    struct Case {
        const char* all;
        const char* ctype;
        const char* lang;
        // An empty variable counts as unset: with LC_ALL and LC_CTYPE both "", the answer comes
        // from LANG. When none of the three is set, the fixed default en.8859_1 is used.
        const char* expected;
    } cases[] = {
        {"C", "de_DE", "fr_FR", "C"},
        {nullptr, "de_DE", "fr_FR", "de_DE"},
        {"", "", "fr_FR", "fr_FR"},
        {nullptr, nullptr, nullptr, "en.8859_1"},
    };
    for (const Case& c : cases) {
        zv_test::ScopedEnv all("LC_ALL", c.all);
        zv_test::ScopedEnv ctype("LC_CTYPE", c.ctype);
        zv_test::ScopedEnv lang("LANG", c.lang);
        UT_ComputerInfo info;
        UT_GetComputerInfo(&info);
        EXPECT_STREQ(info.locale, c.expected);
        freeInfo(info);
    }
}

}  // namespace
