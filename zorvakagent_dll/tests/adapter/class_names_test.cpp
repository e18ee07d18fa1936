// Display names, class types and descriptor type codes, through the library's exported entries.
#include <gtest/gtest.h>

#include <string>

#include "zvapi.h"

namespace {

struct DisplayCase {
    const char* name;
    const char* display;
};

const DisplayCase kDisplayCases[] = {
    {"[[I", "int[ ][ ]"},
    {"[Ljava/lang/String;", "java/lang/String[ ]"},
    {"[[[Ljava/util/Map;", "java/util/Map[ ][ ][ ]"},
    {"[B", "byte[ ]"},
    {"[C", "char[ ]"},
    {"[D", "double[ ]"},
    {"[F", "float[ ]"},
    {"[J", "long[ ]"},
    {"[S", "short[ ]"},
    {"[Z", "boolean[ ]"},
    {"java.lang.String", "java/lang/String"},
    {"a.b", "a/b"},
    {"java/lang/Object", "java/lang/Object"},
    {"Main", "Main"},
    {"", ""},
    // Not nameable as arrays: the descriptor is kept as it is.
    {"[Q", "[Q"},
    {"[", "["},
    {"[Ljava/lang/String", "[Ljava/lang/String"},
    {"[L;", "[L;"},
    {"[II", "[II"},
};

TEST(ClassNames, DisplayNamesOfDescriptorsAndDottedNames) {
    for (const DisplayCase& c : kDisplayCases) {
        const char* display = AG_ZorvakClassName(c.name);
        ASSERT_NE(display, nullptr) << c.name;
        EXPECT_STREQ(display, c.display) << "display name of " << c.name;
    }
}

TEST(ClassNames, DisplayNamesArePooled) {
    // Two separate buffers with equal text, so equal results can only come from the pool and not
    // from the caller's own address.
    std::string first = "pool.Me";
    std::string second = "pool.Me";
    const char* a = AG_ZorvakClassName(first.c_str());
    const char* b = AG_ZorvakClassName(second.c_str());
    EXPECT_EQ(a, b) << "equal names must share one pooled text";
    EXPECT_EQ(AG_ZorvakClassName("pool/Me"), a) << "the slashed form is the same pooled text";
    EXPECT_NE(a, first.c_str()) << "the caller's text is not kept";
    EXPECT_EQ(AG_ZorvakClassName(nullptr), nullptr);
}

struct TypeCase {
    const char* name;
    int32_t type;
};

// System prefixes count only up to a full package segment, so "javafoo/Bar", "com/sunny/Foo" and a
// bare "java" give 0. The program class must match as a whole: "app/Mainly" is not "app/Main".
TEST(ClassNames, ClassTypeMarksSystemAndProgramClasses) {
    // Must run before the lookups, since the 0x2 result for app/Main depends on this name being
    // set.
    ASSERT_EQ(parsearg("-zv_program_name=app/Main"), 1);
    const TypeCase cases[] = {
        {"java/lang/String", 0x1},
        {"sun/misc/Unsafe", 0x1},
        {"javax/swing/JFrame", 0x1},
        {"com/sun/tools/Foo", 0x1},
        {"app/Main", 0x2},
        {"app/Mainly", 0},
        {"com/example/Foo", 0},
        {"javafoo/Bar", 0},
        {"java", 0},
        {"com/sunny/Foo", 0},
        {"", 0},
    };
    for (const TypeCase& c : cases) EXPECT_EQ(AG_ClassType(c.name), c.type) << c.name;
    EXPECT_EQ(AG_ClassType(nullptr), 0);
}

// Objects and arrays share code 2. Void, the terminating zero, '(' and the lower-case 'z' all give
// 0, so case matters and an unknown character is not an error.
TEST(ClassNames, SignatureToTypeGivesBasicTypeCodes) {
    const struct {
        char start;
        int32_t code;
    } cases[] = {{'Z', 4},  {'C', 5}, {'F', 6}, {'D', 7}, {'B', 8}, {'S', 9},  {'I', 10},
                 {'J', 11}, {'L', 2}, {'[', 2}, {'V', 0}, {'(', 0}, {'\0', 0}, {'z', 0}};
    for (const auto& c : cases) EXPECT_EQ(AG_SignatureToType(c.start), c.code) << "'" << c.start << "'";
}

}  // namespace
