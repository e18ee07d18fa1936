// The class model: lazy parsing, questions, writing and printing.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "JB_Attribute.h"
#include "JB_ClassInfo.h"
#include "JB_Enumeration.h"
#include "JB_MethodInfo.h"
#include "class_file_builder.h"
#include "error_registry.h"
#include "recovery_point.h"

namespace {

// Drops all recorded errors. Tests that read the last error call it first, so that it belongs to
// the step under test, and call it again at the end so that nothing is left for the next test.
void clearRegistry() {
    while (HasError()) JB_ClearLastError();
}

// Takes the model by reference, so edits made to it before the call show in the output. The length
// is asked first because write accepts no other.
std::vector<char> writeAll(JB_ClassInfo& model) {
    std::vector<char> out(model.getWriteLength());
    EXPECT_EQ(model.write(out.size(), out.data()), 1);
    return out;
}

// A model that has not been asked anything has not been parsed, so it hands back its input: 11
// bytes that lack even the class-file magic. Asking for the length or writing must not start a
// parse, or this input would be rejected and the length would be 0.
TEST(ClassInfo, UnquestionedModelWritesItsBytesEvenWhenTheyAreNoClass) {
    std::vector<char> junk{'n', 'o', 't', ' ', 'a', ' ', 'c', 'l', 'a', 's', 's'};
    JB_ClassInfo model(static_cast<long>(junk.size()), junk.data(), false);
    EXPECT_FALSE(model.isParsed());
    EXPECT_EQ(model.getWriteLength(), junk.size());
    EXPECT_EQ(writeAll(model), junk);
    EXPECT_FALSE(model.isModified());
}

// With no bytes, isValid answers 0 and getName answers null. Both return normally to the caller,
// although no recovery point was set here.
TEST(ClassInfo, ModelOverNoBytesFailsEveryQuestion) {
    clearRegistry();
    JB_ClassInfo model(0, nullptr, false);
    EXPECT_EQ(model.isValid(), 0);
    EXPECT_EQ(model.getName(), nullptr);
    EXPECT_EQ(model.getWriteLength(), 0u) << "nothing was read, nothing is written";
    clearRegistry();
}

// The header, the pool and the start of the field are intact, so parsing gets far before it fails.
// The model then holds some parts, and neither the length nor write may offer them as a class.
TEST(ClassInfo, RejectedModelIsNeverWritten) {
    ClassFileBuilder b;
    b.fields.push_back({0x0002, b.utf8("x"), b.utf8("I"), {}});
    std::vector<char> bytes = b.bytes();
    // The class has no attributes, so its last two bytes are the attribute count. The third byte
    // removed is the low half of the field's own attribute count.
    bytes.resize(bytes.size() - 3);  // the class attribute count and part of the field are gone
    JB_ClassInfo model(static_cast<long>(bytes.size()), bytes.data(), false);
    ASSERT_EQ(model.isValid(), 0);
    EXPECT_EQ(model.getWriteLength(), 0u);
    std::vector<char> out(bytes.size());
    clearRegistry();
    EXPECT_EQ(model.write(out.size(), out.data()), 0)
        << "a partly read class must not come out as a class file";
    clearRegistry();
}

// The root class has no superclass and answers with an empty string. Null is kept for a failed
// question, as the next test shows, so a caller can tell the two apart.
TEST(ClassInfo, SuperClassNameOfObjectIsEmpty) {
    ClassFileBuilder object("java/lang/Object", "");
    std::vector<char> in = object.bytes();
    JB_ClassInfo model(static_cast<long>(in.size()), in.data(), false);
    EXPECT_STREQ(model.getName(), "java/lang/Object");
    EXPECT_STREQ(model.getSuperClassName(), "");

    ClassFileBuilder child("p/Child", "p/Parent");
    std::vector<char> bytes = child.bytes();
    JB_ClassInfo other(static_cast<long>(bytes.size()), bytes.data(), false);
    EXPECT_STREQ(other.getSuperClassName(), "p/Parent");
}

// The name java/lang/Object together with a nonzero super_class is a contradiction. It is found
// when the superclass name is asked for, and the message is the text of the condition that did not
// hold.
TEST(ClassInfo, ObjectWithASuperClassFailsTheCheck) {
    ClassFileBuilder object("java/lang/Object", "java/lang/Other");
    std::vector<char> in = object.bytes();
    JB_ClassInfo model(static_cast<long>(in.size()), in.data(), false);
    clearRegistry();
    EXPECT_EQ(model.getSuperClassName(), nullptr);
    ASSERT_TRUE(HasError());
    EXPECT_STREQ(JB_GetLastError().msg, "super_class == 0");
    clearRegistry();
}

TEST(ClassInfo, NameThroughANonClassEntryFails) {
    ClassFileBuilder b;
    // Points this_class at a Utf8 entry instead of a Class entry. The index itself is in range, so
    // the class parses and the failure waits until getName follows it.
    b.thisClass = b.utf8("just text");
    std::vector<char> in = b.bytes();
    JB_ClassInfo model(static_cast<long>(in.size()), in.data(), false);
    ASSERT_EQ(model.isValid(), 1) << "the reader does not check the class indexes";
    clearRegistry();
    EXPECT_EQ(model.getName(), nullptr);
    EXPECT_TRUE(HasError());
    clearRegistry();
}

TEST(ClassInfo, FindMethodTellsOverloadsApartBySignature) {
    ClassFileBuilder b;
    // The code is iload_0, ireturn. The second overload has lload_0, lreturn and needs two stack
    // slots and four locals, because a long takes two of either.
    b.method(0x0009, "area", "(I)I", 1, 1, {0x1A, 0xAC});
    b.method(0x0009, "area", "(JJ)J", 2, 4, {0x1E, 0xAD});
    std::vector<char> in = b.bytes();
    JB_ClassInfo model(static_cast<long>(in.size()), in.data(), false);
    const JB_MethodInfo* first = model.findMethod("area");
    const JB_MethodInfo* wide = model.findMethod("area", JB_Signature("(JJ)J"));
    const JB_MethodInfo* narrow = model.findMethod("area", JB_Signature("(I)I"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(first, narrow) << "the first declared overload";
    EXPECT_NE(wide, narrow);
    EXPECT_STREQ(wide->getSignature().getText(), "(JJ)J");
    EXPECT_EQ(model.findMethod("area", JB_Signature("(D)D")), nullptr);
    EXPECT_EQ(model.findMethod("missing"), nullptr);
}

TEST(ClassInfo, PrintingStartsWithTheFlagNames) {
    ClassFileBuilder b("p/Printed", "p/Base");
    // 0x0021 is 0x0001, public, plus 0x0020. On a class that second bit is ACC_SUPER, but the
    // printer uses the name the bit has on a method, so "synchronized" is expected in the text.
    b.flags = 0x0021;
    b.interfaces = {b.cls("p/One"), b.cls("p/Two")};
    b.fields.push_back({0x0002, b.utf8("x"), b.utf8("I"), {}});
    b.method(0x0001, "run", "()V", 0, 1, {0xB1});
    std::vector<char> in = b.bytes();
    JB_ClassInfo model(static_cast<long>(in.size()), in.data(), false);
    std::ostringstream out;
    out << model;
    EXPECT_EQ(out.str(),
              "public synchronized p/Printed extends p/Base implements p/One, p/Two {\n"
              "\tprivate x [I]\n"
              "\tpublic run [()V]\n"
              "}");
}

TEST(ClassInfo, InterfaceNamesInOrder) {
    ClassFileBuilder b;
    b.interfaces = {b.cls("p/A"), b.cls("p/B"), b.cls("p/C")};
    std::vector<char> in = b.bytes();
    JB_ClassInfo model(static_cast<long>(in.size()), in.data(), false);
    std::vector<std::string> names;
    // The names are collected afresh in each pass, so the final check sees the second one. If
    // asking again filled the list again, it would hold six names; if the enumeration did not
    // start over, it would hold none.
    for (int pass = 0; pass < 2; ++pass) {
        JB_Enumeration* e = model.getInterfaceNames();
        names.clear();
        while (e->hasMoreElements()) names.push_back(static_cast<const char*>(e->nextElement()));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"p/A", "p/B", "p/C"})) << "asking twice fills the list once";
}

// A second isValid must answer from the first parse. Reading the members again would give a field
// count of 2 and a longer output than the input.
TEST(ClassInfo, IsValidTwiceReadsTheMembersOnce) {
    ClassFileBuilder b;
    b.fields.push_back({0x0002, b.utf8("x"), b.utf8("I"), {}});
    const std::vector<char> in = b.bytes();
    std::vector<char> bytes = in;
    JB_ClassInfo model(static_cast<long>(bytes.size()), bytes.data(), false);
    ASSERT_EQ(model.isValid(), 1);
    ASSERT_EQ(model.isValid(), 1);
    EXPECT_EQ(model.getFieldCount(), 1u);
    EXPECT_EQ(writeAll(model), in);
}

TEST(ClassInfo, IsValidKeepsTheCallersRecoveryPoint) {
    ClassFileBuilder b;
    std::vector<char> good = b.bytes();
    std::vector<char> bad = good;
    // One byte after the end of the class is enough to make it invalid.
    bad.push_back(0);
    jmp_buf env;
    // The buffer is not filled by setjmp; the test compares its address and nothing may jump to
    // it. That holds because isValid deals with the failure of the bad class itself and then puts
    // the caller's recovery point back.
    JB_setJumpenv(&env);
    JB_ClassInfo valid(static_cast<long>(good.size()), good.data(), false);
    JB_ClassInfo invalid(static_cast<long>(bad.size()), bad.data(), false);
    EXPECT_EQ(valid.isValid(), 1);
    EXPECT_EQ(where_go, static_cast<void*>(&env));
    EXPECT_EQ(invalid.isValid(), 0);
    EXPECT_EQ(where_go, static_cast<void*>(&env))
        << "a later failure must reach the caller, not a dead frame";
    EXPECT_NE(in_isValid, 0);
    // Disarmed before env goes out of scope, since a later failure would otherwise jump into a
    // frame that has ended.
    JB_setJumpenv(nullptr);
}

TEST(ClassInfo, FailureJumpsToTheCallersRecoveryPoint) {
    ClassFileBuilder b;
    std::vector<char> bad = b.bytes();
    // Breaks the first byte of the 0xCAFEBABE magic, so parsing fails at the very start.
    bad[0] = 0;
    JB_ClassInfo model(static_cast<long>(bad.size()), bad.data(), false);
    static jmp_buf env;
    volatile int jumped = 0;
    // The model is built before setjmp, so the jump back here skips no destructor in this
    // function. The recovery point is armed inside the branch, once env has been filled.
    if (setjmp(env) == 0) {
        JB_setJumpenv(&env);
        // Unlike isValid, parse does not turn the failure into a return value: control leaves
        // through the recovery point and comes back in the else branch.
        model.parse();
    } else {
        jumped = 1;
    }
    EXPECT_EQ(jumped, 1);
    EXPECT_EQ(where_go, static_cast<void*>(&env)) << "the recovery point stays armed after the jump";
    JB_setJumpenv(nullptr);
}

TEST(ClassInfo, WriteWithTheWrongLengthFails) {
    ClassFileBuilder b;
    std::vector<char> in = b.bytes();
    JB_ClassInfo model(static_cast<long>(in.size()), in.data(), false);
    ASSERT_EQ(model.isValid(), 1);
    // One byte larger than needed. With N as the right length, the calls below pass N + 1, N - 1,
    // N with a null buffer, and finally N with a real one. The last must succeed, so the refused
    // calls may not have spoiled the model.
    std::vector<char> out(model.getWriteLength() + 1);
    clearRegistry();
    EXPECT_EQ(model.write(out.size(), out.data()), 0);
    EXPECT_EQ(model.write(out.size() - 2, out.data()), 0);
    EXPECT_EQ(model.write(out.size() - 1, nullptr), 0);
    EXPECT_EQ(model.write(out.size() - 1, out.data()), 1);
    clearRegistry();
}

TEST(ClassInfo, SetAccessFlagsReachesTheOutput) {
    ClassFileBuilder b;
    b.flags = 0x0001;
    std::vector<char> in = b.bytes();
    JB_ClassInfo model(static_cast<long>(in.size()), in.data(), false);
    // The model has not been parsed yet, so the setter must read the class before it changes the
    // flags; the rest of the class still has to be written.
    model.setAccessFlags(JB_AccessFlags(0x0011));
    EXPECT_TRUE(model.isModified());
    EXPECT_EQ(model.getAccessFlags().getValue(), 0x0011);
    std::vector<char> out = writeAll(model);
    const ClassFileLayout layout(Bytes(out.begin(), out.end()));
    // The access flags are the two bytes right after the constant pool. They are read from the raw
    // output, not through another model, so a mistake shared by reader and writer cannot hide.
    EXPECT_EQ(getU2(Bytes(out.begin(), out.end()), layout.poolEnd), 0x0011u);
}

TEST(ClassInfo, AddedClassAttributeIsWrittenAfterTheReadOnes) {
    ClassFileBuilder b;
    b.attributes.push_back({b.utf8("SourceFile"), u2(b.utf8("A.java"))});
    std::vector<char> in = b.bytes();
    JB_ClassInfo model(static_cast<long>(in.size()), in.data(), false);
    // The name "Added" is not in the pool of the input, so the edit has to add a constant as well
    // as the attribute.
    ASSERT_NE(model.addAttribute("Added", 2, "hi"), nullptr);
    std::vector<char> out = writeAll(model);
    JB_ClassInfo again(static_cast<long>(out.size()), out.data(), false);
    ASSERT_EQ(again.isValid(), 1);
    EXPECT_EQ(again.getAttributeCount(), 2u);
    EXPECT_STREQ(again.getSourceFileName(), "A.java");
    const JB_Attribute* added = again.findAttribute("Added");
    ASSERT_NE(added, nullptr);
    // The body is two bytes with no terminating zero, so the string is built with the stored
    // length.
    EXPECT_EQ(std::string(added->getAttribute(), added->getAttributeLength()), "hi");
}

TEST(ClassInfo, SystemClassesByPrefix) {
    struct Case {
        const char* name;
        bool system;
    };
    // The last two cases sit close to a system prefix: com/other shares com/ with com/sun/, and
    // javafx/ begins with java but lacks the slash. A match on "java" or "com/" alone would get
    // them wrong.
    for (const Case& k :
         {Case{"java/lang/String", true}, Case{"javax/x/Y", true}, Case{"sun/misc/Unsafe", true},
          Case{"com/sun/Z", true}, Case{"com/other/Z", false}, Case{"javafx/Q", false}}) {
        ClassFileBuilder b(k.name);
        std::vector<char> in = b.bytes();
        JB_ClassInfo model(static_cast<long>(in.size()), in.data(), false);
        EXPECT_EQ(model.isSystemClass(), k.system) << k.name;
    }
}

TEST(ClassInfo, ManyModelsInTurnReuseTheirParts) {
    // Members, attributes and constants go back to their pools: a steady stream of models must keep
    // working, and each model sees only its own parts.
    for (int i = 0; i < 2000; ++i) {
        // The names carry the loop counter, so a constant left over from an earlier model would
        // not match this one's. The field attribute and the two SourceFile entries also make
        // opaque and interpreted attributes pass through the pools in turn.
        ClassFileBuilder b("p/C" + std::to_string(i));
        b.fields.push_back({0x0002, b.utf8("f" + std::to_string(i)), b.utf8("I"), {{b.utf8("Tag"), {1, 2}}}});
        b.method(0x0009, "m", "()V", 0, 0, {0xB1});
        b.attributes.push_back({b.utf8("SourceFile"), u2(b.utf8("C.java"))});
        b.attributes.push_back({b.utf8("SourceFile"), u2(b.utf8("D.java"))});
        const std::vector<char> in = b.bytes();
        std::vector<char> bytes = in;
        JB_ClassInfo model(static_cast<long>(bytes.size()), bytes.data(), false);
        ASSERT_EQ(model.isValid(), 1);
        ASSERT_EQ(model.getFieldCount(), 1u);
        // Exact counts show a reused part that still belongs to an earlier model's list. ASSERT
        // stops at the first bad model, so one failure is not reported 2000 times.
        ASSERT_EQ(model.getAttributeCount(), 2u);
        std::vector<char> out = writeAll(model);
        ASSERT_EQ(out.size(), in.size());
    }
}

}  // namespace
