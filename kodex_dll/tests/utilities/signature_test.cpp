// Signatures: the descriptor examples, malformed descriptors with their checks, and the parse cache.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "JB_Signature.h"
#include "recovery_test_support.h"

namespace {

// Checks how JB_Signature reads JVM type descriptors: their length, stack slots, value size and
// arguments, and the check that each malformed text trips. Measuring and parsing are separate
// operations and differ in what they accept, so the tables say which texts go through which.
// Parsing fills one cache that signatures share, and the later tests pin down when it is replaced,
// emptied or left alone.
struct Measure {
    const char* text;
    char descriptor;
    unsigned long length;
    unsigned long stack;
};
const Measure kMeasures[] = {
    {"(IJLjava/lang/String;[[D)V", '(', 26, 5},
    {"()V", '(', 3, 0},
    {"(I)VX", '(', 4, 1},  // measuring stops at the return type; parsing would refuse the X
    {"([I[[Ljava/lang/Object;)[J", '(', 26, 2},
    {"I", 'I', 1, 1},
    {"J", 'J', 1, 2},
    {"D", 'D', 1, 2},
    {"V", 'V', 1, 0},
    {"Z", 'Z', 1, 1},
    {"[[J", '[', 3, 1},
    {"Ljava/lang/String;", 'L', 18, 1},
    {"Lp/Q;extra", 'L', 5, 1},
};

TEST(Signature, MeasuresDescriptors) {
    for (const Measure& m : kMeasures) {
        JB_Signature s(m.text);
        EXPECT_EQ(s.getDescriptor(), m.descriptor) << m.text;
        EXPECT_EQ(s.getLength(), m.length) << m.text;
        // The stack count of a method needs a full parse, which refuses the trailing X, so this
        // text is only measured.
        if (std::string(m.text) != "(I)VX") {
            EXPECT_EQ(s.getNumStack(), m.stack) << m.text;
        }
    }
    EXPECT_FALSE(HasError());
}

TEST(Signature, ArgumentsOfAMethodDescriptor) {
    JB_Signature s("(IJLjava/lang/String;[[D)V");
    ASSERT_EQ(s.getNumArguments(), 4u);
    struct Arg {
        unsigned long i;
        char descriptor;
        unsigned long length;
    };
    // Arguments are numbered from 1, and J is a single argument here even though it fills two
    // stack slots.
    const Arg args[] = {{1, 'I', 1}, {2, 'J', 1}, {3, 'L', 18}, {4, '[', 3}};
    for (const Arg& a : args) {
        JB_Signature arg = s.getArgument(a.i);
        EXPECT_EQ(arg.getDescriptor(), a.descriptor) << a.i;
        EXPECT_EQ(arg.getLength(), a.length) << a.i;
    }
    EXPECT_EQ(JB_Signature("()V").getNumArguments(), 0u);
    EXPECT_EQ(JB_Signature("I").getNumArguments(), 0u);
}

TEST(Signature, ArgumentNumbersOutsideOneToNFail) {
    JB_Signature s("(IJ)V");
    // The descriptor has two arguments, so 0 and 3 are the nearest numbers outside the range on
    // either side.
    for (unsigned long i : {0ul, 3ul, 1000ul}) {
        EXPECT_TRUE(kodex_test::failsCheck([&] { s.getArgument(i); })) << i;
        JB_Signature none = s.getArgument(i);
        EXPECT_EQ(none.getDescriptor(), '\0') << "unarmed, an empty signature comes back";
        EXPECT_EQ(kodex_test::takeFailure(), "JB_error_detected()");
    }
    EXPECT_TRUE(kodex_test::failsCheck([&] { JB_Signature("I").getArgument(1); }));
}

TEST(Signature, SizesOfValues) {
    struct Size {
        const char* text;
        unsigned long size;
    };
    // These are value sizes in bytes, not descriptor lengths: references and arrays count as 4, Z
    // is widened to 4 like I, and only J and D take 8.
    const Size sizes[] = {{"[I", 4}, {"J", 8}, {"D", 8}, {"V", 0}, {"I", 4}, {"Z", 4}, {"Lx;", 4}};
    for (const Size& z : sizes) EXPECT_EQ(JB_Signature(z.text).sizeOf(), z.size) << z.text;
    EXPECT_TRUE(kodex_test::failsCheck([&] { JB_Signature("Q").sizeOf(); }));
    EXPECT_TRUE(kodex_test::failsCheck([&] { JB_Signature("(I)V").sizeOf(); }));
}

// One text with the operation to run on it: getLength when measure is true, parse otherwise. The
// condition must match the failed check's text exactly, because it is compared with both the
// message and the record.
struct Malformed {
    const char* text;
    bool measure;
    const char* condition;
};  // condition "" = no message
const Malformed kMalformed[] = {
    {"(I", true, "ptr != NULL && ptr[1] != '\\0'"},
    {"(I)", true, "ptr != NULL && ptr[1] != '\\0'"},
    {"(I", false, "ptr[0] != '\\0'"},
    {"([", false, "ptr[0] != '\\0'"},
    {"(I)VX", false, ""},
    {"(I)", false, ""},
    {"Ljava/lang/String", true, "ptr != NULL"},
    {"(Ljava/lang)V", false, "ptr != NULL"},
    {"I", false, ""},  // parse() of a descriptor that is neither method nor array
};

TEST(Signature, MalformedDescriptorsFailTheirChecks) {
    for (const Malformed& m : kMalformed) {
        SCOPED_TRACE(testing::Message() << m.text << (m.measure ? " measured" : " parsed"));
        JB_Signature s(m.text);
        auto op = [&] {
            if (m.measure)
                s.getLength();
            else
                s.parse();
        };
        testing::internal::CaptureStderr();
        EXPECT_TRUE(kodex_test::failsCheck(op));
        std::string err = testing::internal::GetCapturedStderr();
        if (*m.condition == '\0')
            EXPECT_EQ(err, "");
        else
            EXPECT_NE(err.find(std::string("(") + m.condition + ") at ("), std::string::npos) << err;
        // The operation runs a second time with nothing armed. This capture only keeps its message
        // out of the test output.
        testing::internal::CaptureStderr();
        op();  // unarmed: returns, the condition is on record
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(kodex_test::takeFailure(), *m.condition ? m.condition : "JB_error_detected()");
        EXPECT_FALSE(HasError());
        EXPECT_EQ(JB_Signature::getCachedMethod(), nullptr) << "a failed parse leaves no cache behind";
    }
    EXPECT_TRUE(kodex_test::failsCheck([] { JB_Signature s(nullptr); }));
}

// Validation counts a method's argument slots without the cache: the same count, and for a malformed
// method descriptor the same failed condition, with whatever the cache held left in it.
TEST(Signature, UncachedStackCountAgreesWithTheCachedOne) {
    static const char cached[] = "(J)V";
    for (const char* text :
         {"()V", "(IJ)V", "(D[JLjava/lang/Object;Z)I", "([[Ljava/lang/String;)V", "I", "J"}) {
        // Puts the known text back in the cache, since the previous round may have left another
        // one there.
        ASSERT_EQ(JB_Signature(cached).getNumArguments(), 1u);
        EXPECT_EQ(JB_Signature(text).getNumStackUncached(), JB_Signature(text).getNumStack()) << text;
        // Needed again because getNumStack on the line above parses method texts through the cache
        // and so replaces its content.
        ASSERT_EQ(JB_Signature(cached).getNumArguments(), 1u);
        (void)JB_Signature(text).getNumStackUncached();
        EXPECT_EQ(JB_Signature::getCachedMethod(), cached) << text;
    }
    for (const char* text : {"(I", "([", "(I)VX", "(I)", "(Ljava/lang)V"}) {
        JB_Signature s(text);
        testing::internal::CaptureStderr();
        const std::string cachedWay = kodex_test::failedCondition([&] { s.getNumStack(); });
        const std::string uncachedWay = kodex_test::failedCondition([&] { s.getNumStackUncached(); });
        const unsigned long unarmed = s.getNumStackUncached();
        testing::internal::GetCapturedStderr();
        // Without this, two empty conditions would compare equal below and pass although nothing
        // had failed.
        EXPECT_NE(cachedWay, "") << text;
        EXPECT_EQ(uncachedWay, cachedWay) << text;
        EXPECT_EQ(unarmed, 0u) << text;
        // The unarmed call left a record, which would otherwise carry over into the next text or
        // test.
        kodex_test::drainErrors();
    }
}

TEST(Signature, DeepNestingIsMeasuredWithoutRecursion) {
    std::string deep;
    // Each () takes the next one as its return type, so the text nests 60000 methods deep and is
    // 120001 characters long. One call frame per level could exhaust the stack.
    for (int i = 0; i < 60000; ++i) deep += "()";
    deep += "V";
    EXPECT_EQ(JB_Signature(deep.c_str()).getLength(), deep.size());
    std::string arrays(65000, '[');
    arrays += "I";
    EXPECT_EQ(JB_Signature(arrays.c_str()).getLength(), arrays.size());
}

TEST(Signature, CacheFollowsTheTextAddress) {
    static const char first[] = "(I)V";
    static const char second[] = "(J)V";
    // A named array is an object of its own, so this has a different address from first despite
    // the equal text; two equal string literals might share one.
    static const char copy[] = "(I)V";
    JB_Signature a(first);
    EXPECT_EQ(a.getNumArguments(), 1u);
    EXPECT_EQ(JB_Signature::getCachedMethod(), first);
    JB_Signature b(second);
    EXPECT_EQ(b.getNumStack(), 2u);
    EXPECT_EQ(JB_Signature::getCachedMethod(), second) << "the second text replaces the cache";
    EXPECT_EQ(a.getArgument(1).getDescriptor(), 'I') << "asking the first again re-parses it";
    EXPECT_EQ(JB_Signature::getCachedMethod(), first);
    JB_Signature c(copy);
    c.parse();
    EXPECT_EQ(JB_Signature::getCachedMethod(), copy) << "equal text elsewhere is parsed separately";
}

// Signatures have no destructor (a failed check may jump over them), so the cache cannot hear that its
// text died: text reused at the same address, as a recycled class buffer does, must be parsed afresh.
TEST(Signature, NewTextAtACachedAddressIsParsedAfresh) {
    char text[32] = "(IJ)V";
    ASSERT_EQ(JB_Signature(text).getNumArguments(), 2u);
    ASSERT_EQ(JB_Signature::getCachedMethod(), text);
    // Overwrites the text in place, so the address the cache knows stays the same while the
    // content changes. A cache that compared addresses alone would still report two arguments.
    strcpy(text, "(Ljava/lang/A;)I");
    JB_Signature again(text);
    EXPECT_EQ(again.getNumArguments(), 1u);
    EXPECT_EQ(again.getArgument(1).getDescriptor(), 'L');
    EXPECT_EQ(again.getNumStack(), 1u);
    strcpy(text, "[[Lx;");
    JB_Signature arr(text);
    arr.parse();
    // The cached array type starts after all the leading brackets, so [[Lx; leaves Lx; and not
    // [Lx;.
    EXPECT_STREQ(JB_Signature::getCachedArrayType(), "Lx;");
    strcpy(text, "[I");
    arr.parse();
    EXPECT_STREQ(JB_Signature::getCachedArrayType(), "I");
}

}  // namespace
