/*
 * Checks the error reporting built on one shared message buffer: UT_ErrorHandler joins the
 * caller's text, "::" and the description of errno, and UT_ErrorMessage hands the buffer back. The
 * diagnostics tests watch standard error instead, where the fatal printers return to their caller
 * and MallocFailed ends the process.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "ut_error.h"

namespace {

TEST(ErrorText, CarriesTheSystemTextOrTheErrorNumber) {
    errno = ENOENT;
    UT_ErrorHandler("Opening of x failed");
    EXPECT_STREQ(UT_ErrorMessage(), "Opening of x failed::No such file or directory");
    EXPECT_EQ(UT_ErrorMessage(), ErrorMessage) << "one process-wide buffer";
    errno = 12345;
    UT_ErrorHandler("Opening of x failed");
    EXPECT_STREQ(UT_ErrorMessage(), "Opening of x failed::error number 12345") << "no system text for 12345";
}

TEST(ErrorText, OverlongMessageIsCutInsideTheBuffer) {
    // At three times the buffer size the caller's text fills it alone: SIZE - 1 characters stay,
    // one byte goes to the terminator, and nothing of the EINVAL text fits.
    std::string longMessage(3 * UT_ERROR_MESSAGE_SIZE, 'm');
    errno = EINVAL;
    UT_ErrorHandler(longMessage.c_str());
    EXPECT_EQ(strlen(ErrorMessage), (size_t)UT_ERROR_MESSAGE_SIZE - 1);
    EXPECT_EQ(std::string(ErrorMessage), longMessage.substr(0, UT_ERROR_MESSAGE_SIZE - 1));
}

TEST(Diagnostics, FatalPrintsLocationLineAndTextAndReturns) {
    testing::internal::CaptureStderr();
    UT_Fatal("agent.cpp", 42, "Cannot map the file");
    UT_FatalParam("socket.cpp", 7, "Bad request id %d", 99);
    UT_FatalParam("socket.cpp", 8, "Unknown host %s", "viewer");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "agent.cpp::42 Cannot map the file\n"
              "socket.cpp::7 Bad request id 99\n"
              "socket.cpp::8 Unknown host viewer\n");
}

TEST(DiagnosticsDeathTest, MallocFailedPrintsItsTextAndExitsWithOne) {
    // The expected text is a regular expression, hence the escaped stars; the anchors at both ends
    // rule out extra output.
    EXPECT_EXIT(MallocFailed("table.cpp", 77), ::testing::ExitedWithCode(1),
                "^Internal error \\*\\* zvutil_dll malloc failed at table.cpp 77\n"
                "This was probably caused by a lack of memory.\n"
                "Try either increasing your swap space or\n"
                "reducing the amount of instrumentation requested\n$");
}

}  // namespace
