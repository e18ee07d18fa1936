// zv_checktick: the program's one line and status here, and the check's answer in a process whose
// user-mode counter reads are forbidden (such a process cannot start the program itself: the dynamic
// loader reads the counter before main).
#include "check_tick.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include "zv_test/child_process.h"
#include "zv_test/process_run.h"

namespace {

TEST(CheckTick, ThisMachineHasTheCounterAndTheProgramSaysSoOnOneLine) {
    zv_test::ProcessRequest request;
    request.argv = {ZV_CHECKTICK};
    request.timeoutMs = 20000;
    const zv_test::ProcessResult r = zv_test::runProcess(request);
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "CPU tick counter available.\n");
    EXPECT_EQ(r.err, "");
}

TEST(CheckTick, IgnoresArgumentsAndStillExitsZero) {
    zv_test::ProcessRequest request;
    request.argv = {ZV_CHECKTICK, "--anything"};
    const zv_test::ProcessResult r = zv_test::runProcess(request);
    EXPECT_TRUE(r.exited && r.status == 0) << r.describe();
    EXPECT_EQ(r.out, "CPU tick counter available.\n");
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerRuntime = true;
#elif defined(__has_feature)
constexpr bool kSanitizerRuntime = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool kSanitizerRuntime = false;
#endif

TEST(CheckTick, AForbiddenCounterIsReportedUnavailableWithoutACrash) {
    if (kSanitizerRuntime) GTEST_SKIP() << "sanitizer allocators read the vDSO clock themselves";
    zv_test::ChildResult r = zv_test::runInChild([] {
        CHILD_CHECK(prctl(PR_SET_TSC, PR_TSC_SIGSEGV, 0, 0, 0) == 0);
        return checkTick(stdout, stderr);
    });
    zv_test::expectClean(r);
    EXPECT_EQ(r.out, "CPU tick counter unavailable.\n");
    EXPECT_EQ(r.err, "") << "a trap on the first processor is no error, only the answer";
}

}  // namespace
