// Method code: parse levels, byte-for-byte output, rebuilt output after insertion, and a second write of
// an edited body (branches pushed past 16 bits: branch_widening_test).
#include <gtest/gtest.h>

#include <sstream>

#include "CodeChangeTable.h"
#include "JB_Code.h"
#include "JB_ConstantPool.h"
#include "JB_Instruction.h"
#include "code_fixture.h"

namespace {

using kodex_test::ClassBuilder;
using kodex_test::failsCheck;
using kodex_test::LoadedClass;
using kodex_test::MethodSpec;
using kodex_test::WrittenCode;

// 0 iload_0, 1 ifeq 6, 4 iconst_1, 5 ireturn, 6 iconst_0, 7 ireturn; a handler range 0-5 to 6; lines at 0, 5.
MethodSpec workedExample() {
    MethodSpec m;
    m.code = {26, 153, 0, 5, 4, 172, 3, 172};
    // The end of a range is exclusive, so this one covers pcs 0 to 4 and leaves out the ireturn at
    // 5. Catch type 0 catches everything.
    m.exceptions = {{0, 5, 6, 0}};
    m.withLineTable = true;
    m.lines = {{0, 10}, {5, 11}, {6, 12}};
    return m;
}

std::vector<uint8_t> invokestatic(uint16_t m) {
    return {184, static_cast<uint8_t>(m >> 8), static_cast<uint8_t>(m)};
}

TEST(CodeWrite, UntouchedAndEnumeratedMethodsAreWrittenByteForByte) {
    std::vector<uint8_t> original = kodex_test::oneMethodClass(workedExample());
    {
        // Nothing asks for the instructions here, so this covers a body that was located but
        // neither listed nor edited.
        LoadedClass c(original);
        ASSERT_NE(c.code, nullptr);
        EXPECT_EQ(c.write(), original);
    }
    {
        // Listing the instructions and finding basic blocks only read the body, so they must not
        // make the writer lay it out differently. The max stack is the one value changed on
        // purpose.
        LoadedClass c(original);
        JB_LinkList::Enumeration* e = c.code->getInstructions();
        int count = 0;
        while (e->hasMoreElements()) {
            e->nextElement();
            ++count;
        }
        // The eight bytes hold six instructions because the ifeq takes three.
        EXPECT_EQ(count, 6);
        c.code->parseBasicBlocks();
        c.code->setMaxStack(9);
        std::vector<uint8_t> out = c.write();
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(WrittenCode(out).maxStack, 9);
        // The loop below indexes both vectors by the size of out, so the sizes must match first.
        ASSERT_EQ(out.size(), original.size());
        int differing = 0;
        for (size_t i = 0; i < out.size(); ++i) differing += out[i] != original[i];
        EXPECT_EQ(differing, 1) << "only the low byte of max stack changes (4 to 9)";
    }
}

TEST(CodeWrite, WorkedExampleIsRebuiltWithMappedOffsets) {
    LoadedClass c(kodex_test::oneMethodClass(workedExample()));
    ASSERT_NE(c.code, nullptr);
    // The index is requested before the insertions so that the expected bytes can name the same
    // Methodref the generated calls use.
    uint16_t m = c.cls->getConstantPool().getConstantMethodref("R", "hit", JB_Signature("()V"));
    c.code->addBefore("R", "hit", JB_Signature("()V"), static_cast<void*>(nullptr));
    c.code->addAfter("R", "hit", JB_Signature("()V"), static_cast<void*>(nullptr));
    std::vector<uint8_t> out = c.write();
    ASSERT_FALSE(out.empty());
    WrittenCode w(out);
    std::vector<uint8_t> expected;
    auto add = [&](std::vector<uint8_t> v) { expected.insert(expected.end(), v.begin(), v.end()); };
    add(invokestatic(m));     // 0
    // The ifeq moves from 1 to 4 because of the entry call. Its target moves from 6 to 12, as the
    // call before the first ireturn lies ahead of it too, so the offset becomes 12 - 4 = 8.
    add({26, 153, 0, 8, 4});  // 3 iload_0, 4 ifeq +8 (to 12), 7 iconst_1
    add(invokestatic(m));     // 8
    add({172, 3});            // 11 ireturn, 12 iconst_0
    add(invokestatic(m));     // 13
    add({172});               // 16
    EXPECT_EQ(w.code, expected);
    ASSERT_EQ(w.exceptions.size(), 1u);
    // The range start stays at 0, so the entry call falls inside the protected range, although the
    // iload_0 that used to be at 0 is now at 3.
    EXPECT_EQ(w.exceptions[0].start, 0);
    EXPECT_EQ(w.exceptions[0].end, 8) << "the call inserted at the range's end stays outside it";
    EXPECT_EQ(w.exceptions[0].handler, 12);
    ASSERT_EQ(w.lines.size(), 3u);
    EXPECT_EQ(w.lines[0].start, 3) << "a line starts after the code inserted before it";
    // Old offset 5 maps in two ways: as a range end it becomes 8, where the inserted call begins,
    // but as a line start it becomes 11, where the ireturn itself now is.
    EXPECT_EQ(w.lines[1].start, 11);
    EXPECT_EQ(w.lines[2].start, 12);
}

TEST(CodeWrite, SecondWriteOfAnEditedBodyGivesTheSameBytes) {
    LoadedClass c(kodex_test::oneMethodClass(workedExample()));
    c.code->addBefore("R", "hit", JB_Signature("()V"), static_cast<void*>(nullptr));
    c.code->addAfter("R", "hit", JB_Signature("()V"), static_cast<void*>(nullptr));
    std::vector<uint8_t> first = c.write();
    ASSERT_FALSE(first.empty());
    // Both writes must map from the old offsets. The range end 5 became 8 in the first output;
    // mapped again, that 8 would be read as an offset in the old body, where it is the end of the
    // code.
    std::vector<uint8_t> second = c.write();
    EXPECT_EQ(second, first) << "the exception and line tables must not be re-mapped twice";
}

TEST(CodeWrite, LengthsAgreeWithTheChangeTable) {
    LoadedClass c(kodex_test::oneMethodClass(workedExample()));
    c.code->addBefore("R", "hit", JB_Signature("()V"), static_cast<void*>(nullptr));
    // The length depends on what was inserted, so the change table must exist once it has been
    // computed, before any write. Its total of 3 is the size of the one entry call.
    unsigned long writeLength = c.code->getWriteLength();
    ASSERT_NE(c.code->getChangeTable(), nullptr);
    EXPECT_EQ(c.code->getChangeTable()->getTotal(), 3);
    std::vector<uint8_t> out = c.write();
    ASSERT_FALSE(out.empty());
    WrittenCode w(out);
    EXPECT_EQ(w.code.size(), 8u + 3u);
    // The write length includes the six-byte attribute header, a two-byte name index and a
    // four-byte length, which the stored attribute length leaves out. The qualified call selects
    // the base class version of the method.
    EXPECT_EQ(w.loaded.code->JB_Attribute::getAttributeLength(), writeLength - 6);
}

// A forward goto over 32760 bytes: inserting more than 7 bytes inside its span pushes it past 32767.
std::vector<uint8_t> longJumpClass() {
    MethodSpec m;
    m.descriptor = "()V";
    // 0x7FFB is 32763: the three bytes of the goto plus 32760 nops, which leads exactly to the
    // return.
    m.code = {167, 0x7F, 0xFB};   // goto +32763
    m.code.resize(3 + 32760, 0);  // nops
    m.code.push_back(177);        // at 32763
    for (size_t pc = 3; pc < 3 + 32760; pc += 4096) m.code[pc] = 0;
    return kodex_test::oneMethodClass(m);
}

TEST(CodeWrite, BranchThatStillFitsIsWritten) {
    LoadedClass c(longJumpClass());
    // The second node is the nop at pc 3, just behind the goto, so code inserted before it lies
    // between the branch and its target.
    JB_LinkList::Node* n = static_cast<JB_LinkList::Node*>(c.code->getInstructionList().getFirstNode()->next);
    JB_Instruction pad(OPC_NOP);
    // Four one-byte nops raise the offset from 32763 to 32767, the largest value a signed 16-bit
    // operand can hold. One more would no longer fit.
    for (int i = 0; i < 4; ++i) static_cast<JB_Instruction*>(n->data)->addBefore(pad);
    std::vector<uint8_t> out = c.write();
    ASSERT_FALSE(out.empty());
    WrittenCode w(out);
    EXPECT_EQ(w.code[0], 167);
    EXPECT_EQ((w.code[1] << 8) | w.code[2], 32767);
}

// A line table together with what parsing must derive from it. Starts and line numbers are checked
// separately because an entry that points inside an instruction creates no start but still sets
// the line of the instructions after it.
struct LineCase {
    const char* what;
    std::vector<uint8_t> code;
    std::vector<kodex_test::LineEntry> lines;
    std::vector<long> starts;           // pcs of the line-start instructions
    std::vector<unsigned> lineNumbers;  // of every instruction, in code order
};

// Instructions at 0, 2, 4, 7, 9: bipush, bipush, sipush, bipush, return.
const std::vector<uint8_t> kFiveInstructions = {16, 1, 16, 2, 17, 0, 3, 16, 4, 177};
// wide iload 1 (0: the prefix, 1: the widened iload), iconst_0 at 4, return at 5.
const std::vector<uint8_t> kWideLoad = {196, 21, 0, 1, 3, 177};

const LineCase kLineCases[] = {
    {"sorted, two entries at one start",
     kFiveInstructions,
     {{0, 20}, {4, 21}, {9, 22}, {9, 23}},
     {0, 4, 9},
     {20, 20, 21, 21, 23}},
    {"unsorted: the same starts, the later entry at 9 still gives its line",
     kFiveInstructions,
     {{9, 22}, {4, 21}, {0, 20}, {9, 23}},
     {0, 4, 9},
     {20, 20, 21, 21, 23}},
    {"unsorted, descending", kFiveInstructions, {{9, 3}, {7, 2}, {0, 1}}, {0, 7, 9}, {1, 1, 1, 2, 3}},
    {"an entry inside the sipush starts no line; the instruction after it takes its line",
     kFiveInstructions,
     {{0, 20}, {5, 21}},
     {0},
     {20, 20, 20, 21, 21}},
    {"an entry at the opcode after a wide prefix starts no line",
     kWideLoad,
     {{0, 30}, {1, 31}, {5, 32}},
     {0, 5},
     {30, 30, 31, 32}},
};

TEST(CodeParse, LineStartsAreInstructionStartsNamedByAnEntry) {
    for (const LineCase& k : kLineCases) {
        SCOPED_TRACE(k.what);
        MethodSpec m;
        m.descriptor = "()V";
        m.code = k.code;
        m.withLineTable = true;
        m.lines = k.lines;
        LoadedClass c(kodex_test::oneMethodClass(m));
        ASSERT_NE(c.code, nullptr);
        std::vector<long> starts;
        for (JB_LinkList::Node* n = c.code->getLineStarts().getFirstNode(); n;
             n = static_cast<JB_LinkList::Node*>(n->next))
            starts.push_back(static_cast<JB_Instruction*>(n->data)->getPC());
        // The starts are expected in code order and without repeats, even for a table that is
        // unsorted or names pc 9 twice.
        EXPECT_EQ(starts, k.starts);
        std::vector<unsigned> lines;
        for (JB_LinkList::Node* n = c.code->getInstructionList().getFirstNode(); n;
             n = static_cast<JB_LinkList::Node*>(n->next))
            lines.push_back(static_cast<JB_Instruction*>(n->data)->getLineNumber());
        // The list has an item for the wide prefix and another for the iload it widens, so the six
        // bytes of kWideLoad give four line numbers.
        EXPECT_EQ(lines, k.lineNumbers);
    }
}

// A call before every line start must never land between a wide prefix and the instruction it widens,
// and the entry inside the instruction stays where it was relative to it.
TEST(CodeWrite, LineCallsNeverSplitAWideInstruction) {
    MethodSpec m;
    m.descriptor = "()V";
    m.code = kWideLoad;
    m.withLineTable = true;
    m.lines = {{0, 30}, {1, 31}, {5, 32}};
    LoadedClass c(kodex_test::oneMethodClass(m));
    // Only the instructions at 0 and 5 start a line, so two calls are inserted and the code grows
    // by 6 bytes.
    for (JB_LinkList::Node* n = c.code->getLineStarts().getFirstNode(); n;
         n = static_cast<JB_LinkList::Node*>(n->next))
        static_cast<JB_Instruction*>(n->data)->addBefore("p/R", "line", JB_Signature("()V"), nullptr);
    WrittenCode w(c.write());
    ASSERT_EQ(w.code.size(), kWideLoad.size() + 6);
    EXPECT_EQ(w.code[3], 196) << "the call comes before the prefix";
    EXPECT_EQ(w.code[4], 21);
    // The entry at 1 stays one byte behind the prefix, which is now at 3, and so becomes 4. The
    // return at 5 moves past both calls to 5 + 3 + 3 = 11.
    EXPECT_EQ(w.lines, (std::vector<kodex_test::LineEntry>{{3, 30}, {4, 31}, {11, 32}}));
}

TEST(CodeParse, LineTableIsFirstAmongCodeAttributesAndWrittenFirst) {
    MethodSpec m = workedExample();
    // The input has the line table behind the attribute Other, so finding it at the head shows
    // that parsing moved it.
    m.lineTableLast = true;
    m.extraCodeAttributes = {{"Other", {1, 2, 3}}};
    LoadedClass c(kodex_test::oneMethodClass(m));
    ASSERT_TRUE(c.code->hasLineNumberTable());
    EXPECT_EQ(c.code->getCodeAttributes().getHead(), c.code->getLineNumberTable());
    // The insertion makes the writer rebuild the body. An untouched method is expected back byte
    // for byte, which would say nothing about the order used for rebuilt attributes.
    c.code->addBefore("R", "hit", JB_Signature("()V"), static_cast<void*>(nullptr));
    std::vector<uint8_t> out = c.write();
    ASSERT_FALSE(out.empty());
    WrittenCode w(out);
    ASSERT_EQ(w.lines.size(), 3u);
    const JB_Attribute* first =
        static_cast<const JB_Attribute*>(w.loaded.code->getCodeAttributes().getHead());
    EXPECT_STREQ(first->getName(), "LineNumberTable");
}

TEST(CodeParse, MalformedBodiesFail) {
    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>()> make;
    };
    const std::vector<Case> cases = {
        {"bytes after the attributes",
         [] {
             ClassBuilder b;
             b.trailing = {0};
             b.addMethod(workedExample());
             return b.build();
         }},
        {"an instruction running past the code end",
         [] {
             MethodSpec m;
             // A sipush takes three bytes, but the code ends after two.
             m.code = {17, 0};
             return kodex_test::oneMethodClass(m);
         }},
        {"a line table of length 0",
         [] {
             MethodSpec m = workedExample();
             // The regular table is switched off so that the handmade attribute below is the only
             // line table in the method.
             m.withLineTable = false;
             // With no content at all, even the two-byte entry count is missing.
             m.extraCodeAttributes = {{"LineNumberTable", {}}};
             return kodex_test::oneMethodClass(m);
         }},
        {"a line table longer than its entries",
         [] {
             MethodSpec m = workedExample();
             m.withLineTable = false;
             m.extraCodeAttributes = {{"LineNumberTable", {0, 1, 0, 0, 0, 1, 9}}};
             return kodex_test::oneMethodClass(m);
         }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.make();
        // The class is built directly because the LoadedClass constructor looks up the method and
        // its code outside of failsCheck, where a failure would not be caught.
        JB_ClassInfo cls(static_cast<long>(bytes.size()), reinterpret_cast<char*>(bytes.data()), false);
        EXPECT_TRUE(failsCheck([&] {
            // The whole chain from parsing to the instruction list runs inside one check, so a
            // body may be refused at any of these stages. A null method or body does not count as
            // a refusal and makes the expectation fail.
            cls.parse();
            JB_MethodInfo* mi = cls.findMethod("m");
            if (mi != nullptr && mi->getCode() != nullptr) mi->getCode()->getInstructionList();
        })) << c.what;
    }
}

TEST(CodeParse, EmptyLineTableParsesAndUnadjustedTableIsCopied) {
    MethodSpec m = workedExample();
    // The table stays switched on, so the attribute is present with a count of 0, which is
    // different from having no table.
    m.lines = {};
    LoadedClass c(kodex_test::oneMethodClass(m));
    ASSERT_TRUE(c.code->hasLineNumberTable());
    EXPECT_EQ(c.code->getLineNumberTable()->getSize(), 0u);
    EXPECT_EQ(c.write(), c.bytes);
}

TEST(CodeBody, SetInitialInstructionsWithOneReturn) {
    MethodSpec m;
    m.descriptor = "()V";
    m.code = {177};
    ClassBuilder b;
    b.addMethod(m);
    LoadedClass c(b.build());
    JB_Instruction ret(OPC_RETURN);
    // This replaces the body instead of adding to it, so the output must hold a single return and
    // not the old one followed by the new one.
    c.code->setInitialInstructions(ret);
    c.code->setMaxStack(0);
    std::vector<uint8_t> out = c.write();
    ASSERT_FALSE(out.empty());
    WrittenCode w(out);
    EXPECT_EQ(w.code, (std::vector<uint8_t>{177}));
    EXPECT_TRUE(w.exceptions.empty());
    EXPECT_EQ(w.loaded.code->getCodeAttributeCount(), 0);
}

TEST(CodePrint, ListingShowsLinesWhenTheyChange) {
    LoadedClass c(kodex_test::oneMethodClass(workedExample()));
    std::ostringstream os;
    os << *c.code;
    std::string text = os.str();
    // The line number 10 is printed for the iload_0 and left out for the ifeq, which is on the
    // same line. The ifeq shows its raw offset 5 next to the resulting pc, 1 + 5 = 6.
    EXPECT_NE(text.find("\t    10     0 iload_0\n\t      1 ifeq 5 (Target: 6) \n"), std::string::npos)
        << text;
    EXPECT_NE(
        text.find(
            "Exception Table : \n    StartPC\tEndPC\t    HandlerPC\tCatchType\n    0\t\t5\t    6\t\t0\n"),
        std::string::npos)
        << text;
    MethodSpec plain;
    plain.code = {26, 172};
    LoadedClass noHandlers(kodex_test::oneMethodClass(plain));
    std::ostringstream os2;
    os2 << *noHandlers.code;
    EXPECT_EQ(os2.str().find("Exception Table"), std::string::npos) << "an empty table prints nothing";
    EXPECT_NE(os2.str().find("\t      1 ireturn\n"), std::string::npos) << os2.str();
}

}  // namespace
