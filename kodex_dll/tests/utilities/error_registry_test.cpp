// The error and warning registry: newest first, clear returns and removes, code checks, enumeration.
#include "error_registry.h"

#include <gtest/gtest.h>

#include <string>

#include "JB_Enumeration.h"
#include "recovery_test_support.h"

namespace {

// The registry keeps the pointer it is given, so the text must live as long as the record; static
// arrays do. They are not const because the signal functions take char*, and two separate arrays
// let the tests tell records apart by address.
char first[] = "first";
char second[] = "second";

class Registry : public ::testing::Test {
  protected:
    void SetUp() override {
        // Records are shared by the whole process, so leftovers from an earlier test would break
        // the checks for an empty registry.
        kodex_test::drainErrors();
        while (HasWarning()) JB_ClearLastWarning();
    }
    // Clearing afterwards as well keeps the records made here from reaching the tests that follow.
    void TearDown() override { SetUp(); }
};

// Function pointers let one loop run the same steps on both halves of the registry.
struct Side {
    const char* name;
    void (*signal)(long, char*);
    int (*has)();
    errorMsg (*get)();
    errorMsg (*clear)();
    long code1, code2;
};
// Errors take negative codes and warnings positive ones, so each row needs codes of its own sign.
const Side kSides[] = {
    {"errors", SignalError, HasError, JB_GetLastError, JB_ClearLastError, -1, -7},
    {"warnings", SignalWarning, HasWarning, JB_GetLastWarning, JB_ClearLastWarning, 1, 7},
};

TEST_F(Registry, NewestRecordComesFirstAndClearRemovesIt) {
    for (const Side& s : kSides) {
        SCOPED_TRACE(s.name);
        EXPECT_FALSE(s.has());
        s.signal(s.code1, first);
        s.signal(s.code2, second);
        EXPECT_TRUE(s.has());
        errorMsg m = s.get();
        EXPECT_EQ(m.err, s.code2);
        EXPECT_EQ(m.msg, second) << "messages are stored as given, not copied";
        // The earlier get left the record in place, so clear returns the same one and only then
        // does the older record come up.
        m = s.clear();
        EXPECT_EQ(m.err, s.code2);
        EXPECT_EQ(m.msg, second);
        m = s.get();
        EXPECT_EQ(m.err, s.code1);
        EXPECT_EQ(m.msg, first);
        s.clear();
        EXPECT_FALSE(s.has());
    }
}

TEST_F(Registry, ErrorsAndWarningsAreKeptApart) {
    SignalError(-1, first);
    SignalWarning(1, second);
    // The warning was signalled last, yet clearing it must leave the older error untouched.
    EXPECT_EQ(JB_ClearLastWarning().msg, second);
    EXPECT_FALSE(HasWarning());
    EXPECT_TRUE(HasError());
    EXPECT_EQ(JB_ClearLastError().msg, first);
}

TEST_F(Registry, CodesOfTheWrongSignAreRefused) {
    struct Case {
        void (*signal)(long, char*);
        long code;
        const char* condition;
    };
    // Zero is refused on both sides, as it is neither negative nor positive.
    const Case cases[] = {{SignalError, 0, "err < 0"},
                          {SignalError, 3, "err < 0"},
                          {SignalWarning, 0, "warnno > 0"},
                          {SignalWarning, -3, "warnno > 0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Each code is tried twice: under failsCheck, which leaves no record, and then plainly,
        // where the refusal itself becomes an error record carrying the condition text.
        EXPECT_TRUE(kodex_test::failsCheck([&] { c.signal(c.code, first); }));
        EXPECT_FALSE(HasWarning()) << "a refused record is not stored";
        EXPECT_FALSE(HasError());
        testing::internal::CaptureStderr();
        c.signal(c.code, first);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(kodex_test::takeFailure(), c.condition)
            << "unarmed, the refusal is left as an error record";
        EXPECT_FALSE(HasWarning());
    }
}

TEST_F(Registry, ReadingAnEmptyRegistryFailsItsCheck) {
    struct Case {
        errorMsg (*op)();
        const char* condition;
    };
    const Case cases[] = {{JB_GetLastError, "HasError()"},
                          {JB_ClearLastError, "HasError()"},
                          {JB_GetLastWarning, "HasWarning()"},
                          {JB_ClearLastWarning, "HasWarning()"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        // One capture covers both calls. The first runs under failsCheck; the second returns
        // normally, and its result must be an empty message with code 0 and a null text.
        testing::internal::CaptureStderr();
        EXPECT_TRUE(kodex_test::failsCheck([&] { c.op(); }));
        errorMsg m = c.op();
        EXPECT_NE(testing::internal::GetCapturedStderr().find(std::string("(") + c.condition + ")"),
                  std::string::npos);
        EXPECT_EQ(m.err, 0);
        EXPECT_EQ(m.msg, nullptr);
        EXPECT_EQ(kodex_test::takeFailure(), c.condition);
    }
}

TEST_F(Registry, EnumerationWalksNewestFirst) {
    SignalError(-1, first);
    SignalError(-2, second);
    JB_Enumeration* e = JB_GetError();
    ASSERT_NE(e, nullptr);
    // Elements come back as untyped pointers to errorMsg, so the caller has to cast them.
    EXPECT_EQ(static_cast<errorMsg*>(e->nextElement())->msg, second);
    EXPECT_EQ(static_cast<errorMsg*>(e->nextElement())->msg, first);
    EXPECT_FALSE(e->hasMoreElements());
    // With no warnings stored the call still gives an enumeration that can be asked, not null.
    EXPECT_FALSE(JB_GetWarning()->hasMoreElements());
}

}  // namespace
