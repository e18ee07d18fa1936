// Attributes: opaque bodies round-trip, the interpreted ones move to the front, and the setters refuse
// indexes that do not lead to a Utf8.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ByteCodeOStream.h"
#include "JB_Attribute.h"
#include "JB_ClassInfo.h"
#include "JB_ConstantValue.h"
#include "JB_Enumeration.h"
#include "JB_FieldInfo.h"
#include "JB_SourceFile.h"
#include "ObjectPool.h"
#include "class_file_builder.h"
#include "error_registry.h"

namespace {

// Empties the registry one error at a time, because a single JB_ClearLastError call need not leave
// it empty. A test calls this before the step it checks, so that HasError and JB_GetLastError then
// speak of that step and not of an earlier one.
void clearRegistry() {
    while (HasError()) JB_ClearLastError();
}

// Parses the bytes and writes the model straight back. The parameter is taken by value because the
// model gets a mutable pointer into it; the caller's bytes stay as they were for the comparison.
// The checks are EXPECT, since the ASSERT macros cannot be used in a function that returns a
// value.
std::vector<char> roundTrip(std::vector<char> in) {
    JB_ClassInfo model(static_cast<long>(in.size()), in.data(), false);
    EXPECT_EQ(model.isValid(), 1);
    // The buffer has exactly the length the model asks for; write refuses one that is longer or
    // shorter.
    std::vector<char> out(model.getWriteLength());
    EXPECT_EQ(model.write(out.size(), out.data()), 1);
    return out;
}

// SourceFile is already first here, so moving it to the front changes nothing and the whole output
// can be compared with the input. The empty body covers an attribute that is just its name index
// and a length of zero.
TEST(Attribute, UnknownClassAttributesOfLengthZeroAndThreeWriteBackIdentically) {
    ClassFileBuilder b;
    b.attributes.push_back({b.utf8("SourceFile"), u2(b.utf8("F.java"))});
    b.attributes.push_back({b.utf8("Empty"), {}});
    b.attributes.push_back({b.utf8("Three"), {1, 2, 3}});
    const std::vector<char> in = b.bytes();
    EXPECT_EQ(roundTrip(in), in);
}

TEST(Attribute, InterpretedAttributesMoveToTheFrontOfTheirList) {
    // Both input orders must give the same output: an attribute list that is already in order
    // stays so, and the other one is swapped.
    for (bool first : {true, false}) {
        SCOPED_TRACE(first ? "already first" : "second in the input");
        ClassFileBuilder b;
        const AttributeSpec constant{b.utf8("ConstantValue"), u2(b.integer(5))};
        const AttributeSpec other{b.utf8("Deprecated"), {}};
        const AttributeSpec source{b.utf8("SourceFile"), u2(b.utf8("F.java"))};
        const AttributeSpec code{b.utf8("Code"), ClassFileBuilder::codeBody(0, 1, {0xB1})};
        const uint16_t name = b.utf8("f"), desc = b.utf8("I");
        const uint16_t mname = b.utf8("m"), mdesc = b.utf8("()V");
        // Copied after all constants are in the builder, so both builders have the same pool and
        // the same indexes. The expected bytes can then differ from the input in attribute order
        // alone.
        ClassFileBuilder expected = b;
        b.fields.push_back({0x18, name, desc,
                            first ? std::vector<AttributeSpec>{constant, other}
                                  : std::vector<AttributeSpec>{other, constant}});
        b.methods.push_back(
            {0x08, mname, mdesc,
             first ? std::vector<AttributeSpec>{code, other} : std::vector<AttributeSpec>{other, code}});
        b.attributes =
            first ? std::vector<AttributeSpec>{source, other} : std::vector<AttributeSpec>{other, source};
        expected.fields.push_back({0x18, name, desc, {constant, other}});
        expected.methods.push_back({0x08, mname, mdesc, {code, other}});
        expected.attributes = {source, other};
        EXPECT_EQ(roundTrip(b.bytes()), expected.bytes());
    }
}

// The order other, first, second becomes first, other, second: the later SourceFile keeps its
// place behind the unknown attribute. Moving both would change which one comes first on a rewrite,
// or shuffle the list again.
TEST(Attribute, OnlyTheFirstSourceFileMovesAndTheOutputIsStable) {
    ClassFileBuilder b;
    const AttributeSpec other{b.utf8("Other"), {7}};
    const AttributeSpec first{b.utf8("SourceFile"), u2(b.utf8("First.java"))};
    const AttributeSpec second{b.utf8("SourceFile"), u2(b.utf8("Second.java"))};
    ClassFileBuilder expected = b;
    b.attributes = {other, first, second};
    expected.attributes = {first, other, second};
    const std::vector<char> once = roundTrip(b.bytes());
    EXPECT_EQ(once, expected.bytes());
    EXPECT_EQ(roundTrip(once), once) << "writing the written class again must give the same bytes";
    std::vector<char> in = b.bytes();
    // No isValid call comes before the question below; asking for the name makes the model parse
    // itself.
    JB_ClassInfo model(static_cast<long>(in.size()), in.data(), false);
    EXPECT_STREQ(model.getSourceFileName(), "First.java");
}

TEST(Attribute, SetNameIndexRefusesANonUtf8EntryAndKeepsTheName) {
    ClassFileBuilder b;
    b.attributes.push_back({b.utf8("Custom"), {9}});
    std::vector<char> in = b.bytes();
    JB_ClassInfo model(static_cast<long>(in.size()), in.data(), false);
    ASSERT_EQ(model.isValid(), 1);
    JB_Attribute* attr = model.findAttribute("Custom");
    ASSERT_NE(attr, nullptr);
    clearRegistry();
    // The index is in range and leads to a real entry, so what is refused is the entry's kind and
    // not a bad index.
    attr->setNameIndex(model.getNameIndex());  // the this-class entry: a Class
    ASSERT_TRUE(HasError());
    // Read before clearRegistry empties the registry, which would take the error with it.
    const errorMsg e = JB_GetLastError();
    EXPECT_EQ(e.err, -1);
    EXPECT_STREQ(e.msg, "Can't set the attribute name index to a non ConstantUtf8 entry");
    EXPECT_STREQ(attr->getName(), "Custom");
    clearRegistry();
    attr->setName("Renamed");
    EXPECT_STREQ(attr->getName(), "Renamed");
    // The lookup goes by the current name, so after the rename the old one finds nothing.
    EXPECT_EQ(model.findAttribute("Custom"), nullptr);
}

TEST(Attribute, SetSourceFileNameAddsOneUtf8AndReadsBack) {
    ClassFileBuilder b;
    b.attributes.push_back({b.utf8("SourceFile"), u2(b.utf8("Old.java"))});
    std::vector<char> in = b.bytes();
    JB_ClassInfo model(static_cast<long>(in.size()), in.data(), true);
    ASSERT_EQ(model.isValid(), 1);
    ASSERT_TRUE(model.hasSourceFile());
    // The size is taken after parsing and before the edit. The attribute's own name is already in
    // the pool, so "Foo.java" is the one new entry, and "Old.java" stays in the pool although the
    // attribute no longer points to it.
    const uint32_t size = model.getConstantPool().getSize();
    model.getSourceFile()->setSourceFileName("Foo.java");
    EXPECT_EQ(model.getConstantPool().getSize(), size + 1);
    EXPECT_STREQ(model.getSourceFileName(), "Foo.java");
    std::vector<char> out(model.getWriteLength());
    ASSERT_EQ(model.write(out.size(), out.data()), 1);
    JB_ClassInfo again(static_cast<long>(out.size()), out.data(), false);
    ASSERT_EQ(again.isValid(), 1);
    EXPECT_STREQ(again.getSourceFileName(), "Foo.java");
}

TEST(Attribute, SetSourceFileIndexRefusesANonUtf8Entry) {
    ClassFileBuilder b;
    b.attributes.push_back({b.utf8("SourceFile"), u2(b.utf8("Old.java"))});
    std::vector<char> in = b.bytes();
    JB_ClassInfo model(static_cast<long>(in.size()), in.data(), true);
    ASSERT_EQ(model.isValid(), 1);
    clearRegistry();
    // As with the attribute name, a valid index to a Class entry must fail without touching the
    // stored index, so the old file name still reads back.
    model.getSourceFile()->setSourceFileIndex(model.getNameIndex());
    ASSERT_TRUE(HasError());
    EXPECT_STREQ(JB_GetLastError().msg, "Can't set the source file index to a non ConstantUtf8 entry");
    EXPECT_STREQ(model.getSourceFileName(), "Old.java");
    clearRegistry();
}

// Builds a SourceFile outside any attribute list and writes it alone: two bytes of name index,
// four of length and two of file index make eight.
TEST(Attribute, FreshSourceFileWritesEightBytes) {
    ClassFileBuilder b;
    // Added before bytes() is called, so the index is valid in the pool of the parsed model too.
    const uint16_t file = b.utf8("New.java");
    std::vector<char> in = b.bytes();
    JB_ClassInfo model(static_cast<long>(in.size()), in.data(), false);
    ASSERT_EQ(model.isValid(), 1);
    // The pointer goes through Finalizable both here and at the release below, so the same
    // base-class address is handed back to the object pool that came out of it.
    JB_SourceFile* sf =
        static_cast<JB_SourceFile*>(static_cast<Finalizable*>(JB_ClassInfo::srcFilePool->getObject()));
    // Ties the pooled object to this model's constant pool first; setSourceFileIndex has to look
    // the index up there to see whether it is a Utf8.
    sf->reinitialize(&model.getConstantPool(), &model, false);
    sf->setSourceFileIndex(file);
    EXPECT_EQ(sf->getWriteLength(), 8u);
    std::vector<char> out(8);
    ByteCodeOStream os(8, out.data());
    os << *sf;
    const uint16_t name = model.getConstantPool().getConstantUtf8("SourceFile");
    // Class files are big-endian, so an index of 0x0012 is written as 0x00, 0x12. The four bytes
    // in the middle are the body length, 2.
    const std::vector<char> want{char(name >> 8), char(name), 0, 0, 0, 2, char(file >> 8), char(file)};
    EXPECT_EQ(out, want);
    EXPECT_STREQ(sf->getSourceFileName(), "New.java");
    JB_ClassInfo::srcFilePool->releaseObject(static_cast<Finalizable*>(sf));
}

// A ConstantValue body is a two-byte index; this one has four bytes. Parsing accepts it and the
// failure comes when the index is asked for.
TEST(Attribute, ConstantValueOfTheWrongLengthFails) {
    ClassFileBuilder b;
    const uint16_t value = b.integer(1);
    b.fields.push_back({0x18,
                        b.utf8("f"),
                        b.utf8("I"),
                        {{b.utf8("ConstantValue"), {0, 0, uint8_t(value >> 8), uint8_t(value)}}}});
    std::vector<char> in = b.bytes();
    JB_ClassInfo model(static_cast<long>(in.size()), in.data(), false);
    ASSERT_EQ(model.isValid(), 1) << "the reader does not look inside the body";
    JB_Enumeration* fields = model.getFields();
    JB_FieldInfo* f = static_cast<JB_FieldInfo*>(static_cast<Finalizable*>(fields->nextElement()));
    ASSERT_TRUE(f->hasConstantValue());
    clearRegistry();
    // The first two bytes of the body are zero as well, so a result of 0 does not tell a refusal
    // from a short read. The error check that follows does.
    EXPECT_EQ(f->getConstantValue()->getConstantValueIndex(), 0);
    EXPECT_TRUE(HasError()) << "a length of 4 is refused, not read as two bytes";
    clearRegistry();
}

// A field may have one ConstantValue and a method one Code. The same attribute is put in twice,
// each copy well formed by itself, so the repetition is the reason for the rejection.
TEST(Attribute, SecondConstantValueOrCodeRejectsTheClass) {
    for (const char* kind : {"ConstantValue", "Code"}) {
        SCOPED_TRACE(kind);
        ClassFileBuilder b;
        const bool field = std::strcmp(kind, "ConstantValue") == 0;
        const AttributeSpec a{b.utf8(kind),
                              field ? u2(b.integer(1)) : ClassFileBuilder::codeBody(0, 1, {0xB1})};
        MemberSpec m{0x08, b.utf8("x"), b.utf8(field ? "I" : "()V"), {a, a}};
        (field ? b.fields : b.methods).push_back(m);
        std::vector<char> in = b.bytes();
        JB_ClassInfo model(static_cast<long>(in.size()), in.data(), false);
        EXPECT_EQ(model.isValid(), 0);
    }
}

// While parsing, a name index that leads to a non-Utf8 entry makes the class invalid; setNameIndex
// on a parsed model refuses the same kind of index and keeps the old name.
TEST(Attribute, AttributeNamedThroughANonTextEntryRejectsTheClass) {
    ClassFileBuilder b;
    b.attributes.push_back({b.thisClass, {}});  // a Class entry as the name
    std::vector<char> in = b.bytes();
    JB_ClassInfo model(static_cast<long>(in.size()), in.data(), false);
    EXPECT_EQ(model.isValid(), 0);
}

}  // namespace
