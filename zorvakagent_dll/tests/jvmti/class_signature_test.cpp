/*
 * Checks two table-driven conversions of JVM type signatures: one writes a name and reports
 * success, the other gives a JVMPI kind code. Both tables mix well-formed signatures with cut-off
 * and null ones, and a failure message shows the signature, or the word null for a null pointer.
 */
#include "class_signature.h"

#include <gtest/gtest.h>

#include "jvmpi.h"

namespace {

struct NameCase {
    const char* signature;
    bool ok;
    const char* name;
};

TEST(ClassSignature, InternalNameDropsTheClassWrapperAndKeepsArrays) {
    const NameCase cases[] = {
        {"Ljava/lang/String;", true, "java/lang/String"},
        {"LA;", true, "A"},
        {"[I", true, "[I"},
        {"[[Ljava/lang/Object;", true, "[[Ljava/lang/Object;"},
        {"L;", false, ""},
        {"Ljava/lang/String", false, ""},
        {"I", false, ""},
        {"[", false, ""},
        {"", false, ""},
        {nullptr, false, ""},
    };
    for (const NameCase& c : cases) {
        // The start value differs from every expected name, so a call that returns true without
        // writing the name fails below. After a refusal the content of name is not compared.
        std::string name = "unchanged";
        EXPECT_EQ(InternalNameOf(c.signature, &name), c.ok) << (c.signature ? c.signature : "null");
        if (c.ok) {
            EXPECT_EQ(name, c.name);
        }
    }
}

struct KindCase {
    const char* signature;
    jint kind;
};

TEST(ClassSignature, ArrayKindIsThePrimitiveCodeOrClassForReferences) {
    const KindCase cases[] = {
        {"[Z", JVMPI_BOOLEAN},
        {"[C", JVMPI_CHAR},
        {"[F", JVMPI_FLOAT},
        {"[D", JVMPI_DOUBLE},
        {"[B", JVMPI_BYTE},
        {"[S", JVMPI_SHORT},
        {"[I", JVMPI_INT},
        {"[J", JVMPI_LONG},
        {"[Ljava/lang/String;", JVMPI_CLASS},
        {"[[I", JVMPI_CLASS},  // an array of arrays holds references
        {"Ljava/lang/String;", JVMPI_NORMAL_OBJECT},
        {"[", JVMPI_NORMAL_OBJECT},
        {nullptr, JVMPI_NORMAL_OBJECT},
    };
    for (const KindCase& c : cases)
        EXPECT_EQ(ArrayKindOf(c.signature), c.kind) << (c.signature ? c.signature : "null");
}

}  // namespace
