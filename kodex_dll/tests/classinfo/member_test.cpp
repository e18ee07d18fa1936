// Fields and methods: the profiler's questions, the checks on bodiless methods, created members.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "JB_ClassInfo.h"
#include "JB_Code.h"
#include "JB_Enumeration.h"
#include "JB_FieldInfo.h"
#include "JB_MethodInfo.h"
#include "class_file_builder.h"
#include "error_registry.h"

namespace {

// Drains the registry until nothing is left, so that an error seen after the next call can only
// come from that call. Tests that expect a failure call it before the step under test and again at
// the end, which keeps their errors out of later tests.
void clearRegistry() {
    while (HasError()) JB_ClearLastError();
}

// Holds the class bytes together with the model parsed from them. The order of the members
// matters: C++ initialises them as declared, and cls is built from bytes.size() and bytes.data(),
// so bytes must come first. The validity check is an EXPECT because the fatal ASSERT macros return
// from the function and cannot be used in a constructor. Input that is meant to be invalid
// therefore has to build JB_ClassInfo directly.
struct Model {
    std::vector<char> bytes;
    JB_ClassInfo cls;
    explicit Model(const ClassFileBuilder& b)
        : bytes(b.bytes()), cls(static_cast<long>(bytes.size()), bytes.data(), true) {
        EXPECT_EQ(cls.isValid(), 1);
    }
};

// One method header and the answer wanted from each of the four questions. At most one answer is
// true in a row, so a question that matches too widely also shows up on the other rows.
struct QuestionCase {
    const char* name;
    const char* descriptor;
    uint16_t flags;
    bool constructor, classInit, main, finalizer;
};

// Each kind has a matching row and near misses that differ in one property. For example, main
// needs public static (0x0009) and a String array, so flags 0x0001 or an Object array turns the
// answer to false. finalize needs protected (0x0004) and no arguments.
const QuestionCase kQuestions[] = {
    {"<init>", "()V", 0x0001, true, false, false, false},
    {"<init>", "(I)V", 0x0000, true, false, false, false},
    {"<init>", "()V", 0x0008, false, false, false, false},  // static
    {"<init>", "()V", 0x0020, false, false, false, false},  // synchronized
    {"<clinit>", "()V", 0x0008, false, true, false, false},
    {"<clinit>", "(I)V", 0x0008, false, false, false, false},
    {"main", "([Ljava/lang/String;)V", 0x0009, false, false, true, false},
    {"main", "([Ljava/lang/String;)V", 0x0001, false, false, false, false},  // not static
    {"main", "([Ljava/lang/Object;)V", 0x0009, false, false, false, false},
    {"finalize", "()V", 0x0004, false, false, false, true},
    {"finalize", "()V", 0x0001, false, false, false, false},  // public, not protected
    {"finalize", "(I)V", 0x0004, false, false, false, false},
};

TEST(Member, ProfilerQuestionsFollowNameFlagsAndSignature) {
    for (const QuestionCase& k : kQuestions) {
        SCOPED_TRACE(std::string(k.name) + k.descriptor + " flags " + std::to_string(k.flags));
        ClassFileBuilder b;
        // Two locals are enough for every row: the widest case is an instance method taking one
        // int, which uses one slot for the receiver and one for the argument. With fewer, the
        // class would fail the validity check in Model.
        b.method(k.flags, k.name, k.descriptor, 1, 2, {0xB1});
        Model m(b);
        const JB_MethodInfo* method = m.cls.findMethod(k.name);
        ASSERT_NE(method, nullptr);
        EXPECT_EQ(method->isConstructor(), k.constructor);
        EXPECT_EQ(method->isClassInitMethod(), k.classInit);
        EXPECT_EQ(method->isMainMethod(), k.main);
        EXPECT_EQ(method->isFinalizeMethod(), k.finalizer);
        // The class has only this one method, so its own answer about a finalizer must agree with
        // the method's.
        EXPECT_EQ(m.cls.hasFinalizeMethod(), k.finalizer);
    }
}

TEST(Member, BodilessMethodFailsTheCodeQuestions) {
    ClassFileBuilder b;
    // 0x0401 is public abstract, and the empty attribute list means that there is no Code
    // attribute to read a header from.
    b.methods.push_back({0x0401, b.utf8("run"), b.utf8("()V"), {}});
    Model m(b);
    JB_MethodInfo* run = m.cls.findMethod("run");
    ASSERT_NE(run, nullptr);
    EXPECT_FALSE(run->hasCode());
    clearRegistry();
    // The getter does not throw here: it returns 0 and leaves an error whose message is the text
    // of the failed condition. A caller cannot tell this 0 from a real stack depth of 0 without
    // asking hasCode() or the registry.
    EXPECT_EQ(run->getMaxStack(), 0);
    ASSERT_TRUE(HasError());
    EXPECT_STREQ(JB_GetLastError().msg, "hasCode()");
    clearRegistry();
}

TEST(Member, CodeHeaderIsReadAndChangedInPlace) {
    ClassFileBuilder b;
    b.method(0x0009, "m", "(IJ)V", 3, 3, {0xB1});
    const std::vector<char> in = b.bytes();
    Model m(b);
    JB_MethodInfo* method = m.cls.findMethod("m");
    ASSERT_TRUE(method->hasCode());
    EXPECT_EQ(method->getMaxStack(), 3);
    EXPECT_EQ(method->getMaxLocals(), 3);
    method->setMaxStack(9);
    EXPECT_EQ(method->getMaxStack(), 9);
    std::vector<char> out(m.cls.getWriteLength());
    ASSERT_EQ(m.cls.write(out.size(), out.data()), 1);
    // max_stack is a fixed two-byte field, so changing its value must not change the length of the
    // class.
    ASSERT_EQ(out.size(), in.size());
    const ClassFileLayout layout(Bytes(out.begin(), out.end()));
    // max_stack is the first field of the Code attribute's body, so the two bytes at codeOffset
    // must now hold 9.
    EXPECT_EQ(getU2(Bytes(out.begin(), out.end()), layout.find("m", "(IJ)V")->codeOffset), 9u);
}

// long and double take two slots, any other argument takes one, and an instance method needs one
// more for the receiver. So (JJ)V needs 1 + 2 + 2 = 5 locals as an instance method but 4 when
// static, and the static (D[ILjava/lang/String;)V needs 2 + 1 + 1 = 4.
TEST(Member, ArgumentSlotsMustFitMaxLocals) {
    struct Case {
        const char* descriptor;
        uint16_t flags, maxLocals;
        int valid;
    };
    const Case cases[] = {
        {"(JJ)V", 0x0001, 4, 0}, {"(JJ)V", 0x0001, 5, 1}, {"(JJ)V", 0x0009, 4, 1},
        {"()V", 0x0001, 0, 0},   {"()V", 0x0009, 0, 1},   {"(D[ILjava/lang/String;)V", 0x0009, 4, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.descriptor) + " locals " + std::to_string(k.maxLocals));
        ClassFileBuilder b;
        b.method(k.flags, "m", k.descriptor, 0, k.maxLocals, {0xB1});
        std::vector<char> in = b.bytes();
        JB_ClassInfo model(static_cast<long>(in.size()), in.data(), false);
        EXPECT_EQ(model.isValid(), k.valid);
    }
}

TEST(Member, ExceptionTableAndExceptionsAttributeAreChecked) {
    struct Case {
        const char* what;
        std::array<uint16_t, 4> handler;  // start, end, handler, catch type (0xFFFF: far past the pool)
        bool exceptionsPastPool;
        int valid;
    };
    // The code is three one-byte instructions, so handlers may start at 0 to 2, while the
    // exclusive end of a range may be 3. A range must hold at least one instruction, which rules
    // out start 1 with end 1. Catch type 0 names no class and catches everything, so it is valid
    // without a pool entry.
    const Case cases[] = {
        {"handler after its range", {0, 1, 2, 0}, false, 1},
        {"handler inside its range", {0, 3, 1, 0}, false, 1},
        {"empty range", {1, 1, 2, 0}, false, 0},
        {"handler past the code", {0, 1, 3, 0}, false, 0},
        {"catch type past the pool", {0, 1, 2, 0xFFFF}, false, 0},
        {"Exceptions index past the pool", {0, 1, 2, 0}, true, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ClassFileBuilder b;
        const uint16_t thrown = b.cls("java/io/IOException");
        std::array<uint16_t, 4> h = k.handler;
        if (h[3] == 0xFFFF) h[3] = 0x7FFF;
        MemberSpec m{0x0009,
                     b.utf8("m"),
                     b.utf8("()V"),
                     {{b.utf8("Code"), ClassFileBuilder::codeBody(1, 0, {0x00, 0x00, 0xB1}, {h})}}};
        // The attribute body is a two-byte count, here 1, followed by one two-byte class index.
        // The count stays correct in the bad case, so only the index can cause the refusal.
        Bytes exceptions = u2(1);
        const Bytes index = u2(k.exceptionsPastPool ? 0x7FFF : thrown);
        exceptions.insert(exceptions.end(), index.begin(), index.end());
        m.attributes.push_back({b.utf8("Exceptions"), exceptions});
        b.methods.push_back(m);
        std::vector<char> in = b.bytes();
        JB_ClassInfo model(static_cast<long>(in.size()), in.data(), false);
        EXPECT_EQ(model.isValid(), k.valid);
    }
}

TEST(Member, CreatedMembersAreUserCreatedAndReadOnesAreNot) {
    ClassFileBuilder b;
    b.fields.push_back({0x0002, b.utf8("read"), b.utf8("I"), {}});
    Model m(b);
    JB_Enumeration* fields = m.cls.getFields();
    const JB_FieldInfo* read = static_cast<JB_FieldInfo*>(static_cast<Finalizable*>(fields->nextElement()));
    EXPECT_FALSE(read->isUserCreated());
    // The 8 bytes are four two-byte fields: access flags, name index, descriptor index and
    // attribute count.
    EXPECT_EQ(read->getWriteLength(), 8u) << "a member without attributes";
    JB_FieldInfo* made = m.cls.addField("made", JB_Signature("J"));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isUserCreated());
    EXPECT_EQ(made->getWriteLength(), 8u);
    EXPECT_EQ(made->getAccessFlags().getValue(), 0);
    JB_MethodInfo* method = m.cls.addMethod("made", JB_Signature("()V"));
    ASSERT_NE(method, nullptr);
    EXPECT_TRUE(method->isUserCreated());
    EXPECT_FALSE(method->hasCode());
}

TEST(Member, AddFieldReusesTheNameAndGrowsTheWriteLength) {
    ClassFileBuilder b;
    // Puts the name into the pool beforehand, so that addField finds it there and has only the
    // descriptor to add.
    b.utf8("count");
    Model m(b);
    const uint32_t size = m.cls.getConstantPool().getSize();
    const unsigned long length = m.cls.getWriteLength();
    JB_FieldInfo* f = m.cls.addField("count", JB_Signature("I"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(m.cls.getConstantPool().getSize(), size + 1) << "only the descriptor's Utf8 is new";
    // The field itself takes 8 bytes. The new Utf8 entry for "I" takes a tag byte, a two-byte
    // length and one character, so the class grows by 12 bytes.
    EXPECT_EQ(m.cls.getWriteLength(), length + 8 + (3 + 1));
    std::vector<char> out(m.cls.getWriteLength());
    ASSERT_EQ(m.cls.write(out.size(), out.data()), 1);
    JB_ClassInfo again(static_cast<long>(out.size()), out.data(), false);
    ASSERT_EQ(again.isValid(), 1);
    ASSERT_EQ(again.getFieldCount(), 1u);
    EXPECT_EQ(again.sizeOf(), 4u);
}

TEST(Member, AddFieldRefusesANonUtf8IndexAndLeavesTheModel) {
    ClassFileBuilder b;
    Model m(b);
    clearRegistry();
    // The class's name index points at a Class entry, not at a Utf8, so it can serve neither as a
    // field name nor as a descriptor. The refusal must come before the field is linked in, which
    // the count of 0 below confirms.
    EXPECT_EQ(m.cls.addField(m.cls.getNameIndex(), m.cls.getNameIndex()), nullptr);
    EXPECT_TRUE(HasError());
    EXPECT_EQ(m.cls.getFieldCount(), 0u);
    clearRegistry();
}

TEST(Member, AttributesAddedToAMemberAreWritten) {
    ClassFileBuilder b;
    b.method(0x0009, "m", "()V", 0, 0, {0xB1});
    Model m(b);
    JB_MethodInfo* method = m.cls.findMethod("m");
    ASSERT_NE(method->addAttribute("Note", 3, "abc"), nullptr);
    EXPECT_NE(method->findAttribute("Note"), nullptr);
    std::vector<char> out(m.cls.getWriteLength());
    ASSERT_EQ(m.cls.write(out.size(), out.data()), 1);
    JB_ClassInfo again(static_cast<long>(out.size()), out.data(), false);
    ASSERT_EQ(again.isValid(), 1);
    const JB_Attribute* note = again.findMethod("m")->findAttribute("Note");
    ASSERT_NE(note, nullptr);
    // The attribute holds three bytes without a terminator, so the string is built from pointer
    // and length.
    EXPECT_EQ(std::string(note->getAttribute(), note->getAttributeLength()), "abc");
    EXPECT_TRUE(again.findMethod("m")->hasCode()) << "the code stays first and is still found";
}

TEST(Member, AddCodeGivesTheReturnOfTheReturnType) {
    struct Case {
        const char* descriptor;
        uint8_t opcode;
    };
    // The opcode follows the return type: boolean and short share ireturn (172) because the JVM
    // handles them as ints, while arrays and objects share areturn (176).
    const Case cases[] = {{"()V", 177},
                          {"()J", 173},
                          {"()[I", 176},
                          {"(I)Z", 172},
                          {"()F", 174},
                          {"()D", 175},
                          {"()Ljava/lang/String;", 176},
                          {"(JJ)S", 172}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.descriptor);
        ClassFileBuilder b;
        Model m(b);
        JB_MethodInfo* method = m.cls.addMethod("m", JB_Signature(k.descriptor));
        ASSERT_NE(method, nullptr);
        JB_Code* code = method->addCode();
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(method->addCode(), code) << "a second call returns the body it has";
        EXPECT_EQ(code->getCodeLength(), 1u);
        EXPECT_EQ(static_cast<uint8_t>(code->getAttribute()[JB_Code::CODE_OFFSET]), k.opcode);
        method->setMaxLocals(8);  // the receiver and up to four argument slots
        std::vector<char> out(m.cls.getWriteLength());
        ASSERT_EQ(m.cls.write(out.size(), out.data()), 1);
        JB_ClassInfo again(static_cast<long>(out.size()), out.data(), false);
        ASSERT_EQ(again.isValid(), 1);
        const JB_MethodInfo* read = again.findMethod("m");
        ASSERT_NE(read, nullptr);
        ASSERT_TRUE(read->hasCode());
        EXPECT_EQ(read->getCode()->getCodeLength(), 1u);
    }
}

TEST(Member, AddBeforeInsertsAStaticCallAtEntry) {
    ClassFileBuilder b;
    b.method(0x0009, "m", "()V", 0, 0, {0xB1});
    Model m(b);
    JB_MethodInfo* method = m.cls.findMethod("m");
    method->addBefore("p/Agent", "enter", JB_Signature("(I)V"), 7);
    // The method was built with a stack of 0, and the inserted code pushes one int before the
    // call.
    method->setMaxStack(1);
    std::vector<char> out(m.cls.getWriteLength());
    ASSERT_EQ(m.cls.write(out.size(), out.data()), 1);
    JB_ClassInfo again(static_cast<long>(out.size()), out.data(), false);
    ASSERT_EQ(again.isValid(), 1);
    const JB_Code* code = again.findMethod("m")->getCode();
    ASSERT_NE(code, nullptr);
    // bipush 7, invokestatic #n, return
    ASSERT_EQ(code->getCodeLength(), 6u);
    // The bytes are read as unsigned; where char is signed, 0xB8 would compare as a negative
    // number and the pool index built from c[3] and c[4] could come out wrong.
    const unsigned char* c =
        reinterpret_cast<const unsigned char*>(code->getAttribute()) + JB_Code::CODE_OFFSET;
    EXPECT_EQ(c[0], 0x10);
    EXPECT_EQ(c[1], 7);
    EXPECT_EQ(c[2], 0xB8);
    const JB_ConstantPoolEntry& ref = again.getConstantPool()[static_cast<uint16_t>((c[3] << 8) | c[4])];
    EXPECT_STREQ(ref.getClassName(), "p/Agent");
    EXPECT_STREQ(ref.getName(), "enter");
    EXPECT_EQ(c[5], 0xB1);
}

TEST(Member, AddBeforeOnABodilessMethodFails) {
    ClassFileBuilder b;
    b.methods.push_back({0x0401, b.utf8("run"), b.utf8("()V"), {}});
    Model m(b);
    clearRegistry();
    m.cls.findMethod("run")->addBefore("p/Agent", "enter", JB_Signature("()V"));
    ASSERT_TRUE(HasError());
    EXPECT_STREQ(JB_GetLastError().msg, "hasCode()");
    clearRegistry();
    EXPECT_EQ(m.cls.findMethod("run")->getExceptionTable(), nullptr);
    EXPECT_FALSE(m.cls.findMethod("run")->hasLineNumberTable());
}

TEST(Member, RenamedMemberIsWrittenAndFoundUnderItsNewName) {
    ClassFileBuilder b;
    b.method(0x0009, "old", "(I)V", 0, 1, {0xB1});
    Model m(b);
    JB_MethodInfo* method = m.cls.findMethod("old");
    ASSERT_NE(method, nullptr);
    method->setName("renamed");
    method->setSignature(JB_Signature("(J)V"));
    EXPECT_STREQ(method->getName(), "renamed");
    // The long argument needs two slots where the old int needed one. Without this the written
    // class would fail the check of argument slots against max locals when it is read again.
    method->setMaxLocals(2);
    std::vector<char> out(m.cls.getWriteLength());
    ASSERT_EQ(m.cls.write(out.size(), out.data()), 1);
    JB_ClassInfo again(static_cast<long>(out.size()), out.data(), false);
    ASSERT_EQ(again.isValid(), 1);
    EXPECT_EQ(again.findMethod("old"), nullptr);
    EXPECT_NE(again.findMethod("renamed", JB_Signature("(J)V")), nullptr);
}

// Both setters must check their argument before they store it: after each refusal the old name
// index or descriptor is still in place.
TEST(Member, NameIndexThatIsNoUtf8IsRefused) {
    ClassFileBuilder b;
    b.method(0x0009, "m", "()V", 0, 0, {0xB1});
    Model m(b);
    JB_MethodInfo* method = m.cls.findMethod("m");
    const uint16_t before = method->getNameIndex();
    clearRegistry();
    method->setNameIndex(m.cls.getNameIndex());  // a Class entry
    EXPECT_TRUE(HasError());
    EXPECT_EQ(method->getNameIndex(), before);
    clearRegistry();
    method->setSignature(JB_Signature("()VX"));  // trailing characters
    EXPECT_TRUE(HasError());
    EXPECT_STREQ(method->getSignature().getText(), "()V");
    clearRegistry();
}

TEST(Member, PrintsFlagsNameAndSignature) {
    ClassFileBuilder b;
    b.fields.push_back({0x0019, b.utf8("LIMIT"), b.utf8("[J"), {}});
    Model m(b);
    JB_Enumeration* fields = m.cls.getFields();
    std::ostringstream out;
    out << *static_cast<JB_FieldInfo*>(static_cast<Finalizable*>(fields->nextElement()));
    // 0x0019 is public (0x0001), static (0x0008) and final (0x0010). The printer puts the
    // descriptor in brackets, so the first bracket is its own and the second belongs to the array
    // type [J.
    EXPECT_EQ(out.str(), "public static final LIMIT [[J]");
}

}  // namespace
