// The recovery point: jumps with 1 and stays armed; with nothing armed no failure stops the process,
// the failed operation returns its failure and the registry holds the failed condition.
#include "recovery_point.h"

#include <gtest/gtest.h>
#include <setjmp.h>

#include <string>

#include "ByteCodeIStream.h"
#include "JB_MemoryBuffer.h"
#include "JB_Signature.h"
#include "error_registry.h"
#include "recovery_test_support.h"

namespace {

// Checks what a failed library check does in both states of the recovery point. Armed through
// JB_setJumpenv, it jumps into the caller's buffer; disarmed, the call returns and leaves a record
// for takeFailure. Both the recovery point and the registry outlive a test, so the fixture clears
// them before and after each one.
class RecoveryPoint : public ::testing::Test {
  protected:
    void SetUp() override {
        JB_setJumpenv(nullptr);
        kodex_test::drainErrors();
    }
    void TearDown() override {
        // The jump buffers are locals of the tests, so a recovery point left armed would point
        // into a stack frame that no longer exists.
        JB_setJumpenv(nullptr);
        kodex_test::drainErrors();
    }
};

char bytes[6] = {1, 2, 3, 4, 5, 6};

TEST_F(RecoveryPoint, ArmedFailureJumpsWithOneAndStaysArmed) {
    jmp_buf env;
    // Changed between setjmp and the jump and read afterwards; without volatile its value would be
    // indeterminate after the jump.
    volatile int jumps = 0;
    ByteCodeIStream in(sizeof bytes, bytes);  // outside the jump's reach: the jump skips no destructor
    int value = setjmp(env);
    if (value != 0) {
        EXPECT_EQ(value, 1);
        EXPECT_NE(in_isValid, 0) << "a jump must not disarm the recovery point";
        EXPECT_EQ(where_go, static_cast<void*>(&env));
        jumps = jumps + 1;
    }
    // The first pass enters with jumps at 0, the first jump brings it to 1 and enters again, and
    // the second brings it to 2 and falls through to the final checks.
    if (jumps < 2) {
        JB_setJumpenv(&env);
        // Back to the start, so that the first read takes bytes 0 to 3 and only the second, which
        // needs bytes 4 to 7 of six, fails.
        in.setPosition(0);
        in.getu4bytes();
        in.getu4bytes();  // past the end: jumps; the second round jumps again through the same point
        ADD_FAILURE() << "the failed read returned instead of jumping";
    }
    JB_setJumpenv(nullptr);
    EXPECT_EQ(jumps, 2);
    EXPECT_EQ(in_isValid, 0);
    EXPECT_EQ(where_go, nullptr);
    EXPECT_FALSE(HasError()) << "a failure caught by the caller's jump buffer leaves no record";
}

TEST_F(RecoveryPoint, MessageNamesConditionAndRepositoryFile) {
    ByteCodeIStream in(sizeof bytes, bytes);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(kodex_test::failsCheck([&] { in.u4bytes(3); }));
    std::string err = testing::internal::GetCapturedStderr();
    const std::string head =
        "Internal zorvak error (offset >= 0 && offset + 4 <= buflen) at (kodex_dll/ClassInfo/";
    EXPECT_EQ(err.compare(0, head.size(), head), 0) << err;
    const std::string tail = ") may be caused by bad input file";
    // Without this guard a short message would make the unsigned subtraction below wrap around.
    ASSERT_GE(err.size(), tail.size());
    EXPECT_EQ(err.substr(err.size() - tail.size()), tail) << "no line end follows the message: " << err;
}

TEST_F(RecoveryPoint, UnarmedLeafFailureReturnsAndRecordsTheCondition) {
    ByteCodeIStream in(sizeof bytes, bytes);
    testing::internal::CaptureStderr();
    EXPECT_EQ(in.u4bytes(3), 0u);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(kodex_test::takeFailure(), "offset >= 0 && offset + 4 <= buflen");
    // Offset 2 is the last that fits, since 2 + 4 equals the length of 6; offset 3 would need a
    // seventh byte.
    EXPECT_EQ(in.u4bytes(2), 0x03040506u) << "the stream stays usable after a failure";
    EXPECT_EQ(in_isValid, 0) << "nothing gets armed behind the caller's back";
}

TEST_F(RecoveryPoint, UnarmedSilentFailureRecordsGenericText) {
    JB_Signature s("X");
    EXPECT_EQ(s.sizeOf(), 0u);
    EXPECT_EQ(kodex_test::takeFailure(), "JB_error_detected()");
}

TEST_F(RecoveryPoint, SetJumpenvNullDisarms) {
    jmp_buf env;
    JB_setJumpenv(&env);
    EXPECT_NE(in_isValid, 0);
    JB_setJumpenv(nullptr);
    EXPECT_EQ(in_isValid, 0);
    EXPECT_EQ(where_go, nullptr);
    // Disarmed, a failure must come back as a result rather than jump into the stale buffer.
    JB_MemoryBuffer mb;
    testing::internal::CaptureStderr();
    EXPECT_EQ(mb.allocate(JB_MemoryBuffer::CHUNK_SIZE + 1), nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(kodex_test::takeFailure(), "size <= CHUNK_SIZE");
}

TEST_F(RecoveryPoint, FailureClearsTheSignatureCache) {
    static const char text[] = "(IJ)V";
    JB_Signature s(text);
    ASSERT_EQ(s.getNumArguments(), 2u);
    ASSERT_EQ(JB_Signature::getCachedMethod(), text);
    ByteCodeIStream in(sizeof bytes, bytes);
    // The failing call is on a stream that has nothing to do with the signature, so the clearing
    // belongs to failure handling in general.
    EXPECT_TRUE(kodex_test::failsCheck([&] { in.u1byte(-1); }));
    EXPECT_EQ(JB_Signature::getCachedMethod(), nullptr)
        << "a jump may skip the destructors that keep the cache in step with its texts";
}

}  // namespace
