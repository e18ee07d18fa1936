// Java names for people from class-file names and descriptors, and malformed descriptors shown as
// written instead of guessed at.
#include "java_display_name.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char* written;
    const char* shown;
};

// The number of leading brackets sets how many [] pairs are appended, so [[Ljava/util/Map$Entry;
// ends in [][], and the $ of a nested class is kept. Without its semicolon, [Ljava/lang/String
// keeps its bracket and L, yet its slashes still become dots.
TEST(JavaDisplayName, ClassNamesInEveryWrittenForm) {
    const NameCase kCases[] = {
        {"java/lang/String", "java.lang.String"},
        {"java.lang.String", "java.lang.String"},
        {"Ljava/lang/String;", "java.lang.String"},
        {"[I", "int[]"},
        {"[[Ljava/util/Map$Entry;", "java.util.Map$Entry[][]"},
        {"Main", "Main"},
        {"I", "I"},    // a class of the default package, not a primitive
        {"[Q", "[Q"},  // no such type: shown as written
        {"[Ljava/lang/String", "[Ljava.lang.String"},
        {"", ""},
    };
    for (const NameCase& c : kCases) EXPECT_EQ(zvjava::javaClassName(c.written), c.shown) << c.written;
}

TEST(JavaDisplayName, MethodsWithTheirParameters) {
    const struct {
        const char* cls;
        const char* name;
        const char* descriptor;
        const char* shown;
    } kCases[] = {
        {"java/lang/String", "charAt", "(I)C", "java.lang.String.charAt(int)"},
        {"java/lang/String", "<init>", "([CII)V", "java.lang.String.<init>(char[], int, int)"},
        {"a/B", "m", "(ZBSCIJFD[[Ljava/lang/Object;)Ljava/lang/String;",
         "a.B.m(boolean, byte, short, char, int, long, float, double, java.lang.Object[][])"},
        {"<thread>", "main", "()", "<thread>.main()"},
        {"a/B", "m", "(I", "a.B.m(I"},
        {"a/B", "m", "(Ljava/lang/String)V", "a.B.m(Ljava/lang/String)V"},
        {"a/B", "m", "(L;)V", "a.B.m(L;)V"},
        {"a/B", "m", "(I)VV", "a.B.m(I)VV"},
        {"a/B", "m", "(X)V", "a.B.m(X)V"},
        {"a/B", "m", "I", "a.B.mI"},
        {"", "m", "()V", "m()"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(zvjava::javaMethodName(c.cls, c.name, c.descriptor), c.shown) << c.descriptor;
}

TEST(JavaDisplayName, ArraysDeeperThanAClassFileAllowsAreMalformed) {
    // One bracket over the limit of 255. The output starts with a known text to prove that a
    // refused descriptor leaves it untouched.
    std::string deep = "(" + std::string(256, '[') + "I)V", out = "unchanged";
    EXPECT_FALSE(zvjava::javaParameterList(deep, &out));
    EXPECT_EQ(out, "unchanged");
    std::string deepest = "(" + std::string(255, '[') + "I)V";
    EXPECT_TRUE(zvjava::javaParameterList(deepest, &out));
}

// An array answers with the package of its element class; primitives and the default package give
// an empty string.
TEST(JavaDisplayName, PackageOfAClass) {
    const NameCase kCases[] = {
        {"java/lang/String", "java.lang"},
        {"[Ljava/util/Map$Entry;", "java.util"},
        {"Main", ""},
        {"[I", ""},
    };
    for (const NameCase& c : kCases) EXPECT_EQ(zvjava::javaPackageName(c.written), c.shown) << c.written;
}

}  // namespace
