// Branches whose 16-bit offsets no longer reach after an insertion: goto and jsr become goto_w and
// jsr_w, a conditional is inverted around a goto_w, the layout is redone until nothing more grows, and
// only code past 65535 bytes is refused. Exception ranges and line starts follow the widened layout.
#include <gtest/gtest.h>

#include <functional>

#include "CodeChangeTable.h"
#include "JB_Code.h"
#include "JB_CodeAttribute.h"
#include "JB_ConstantPool.h"
#include "JB_Instruction.h"
#include "code_fixture.h"

namespace {

using kodex_test::LoadedClass;
using kodex_test::MethodSpec;
using kodex_test::WrittenCode;

const uint8_t kNop = 0, kIconst0 = 3, kAstore0 = 75, kIfeq = 153, kIfne = 154, kGoto = 167, kJsr = 168,
              kRet = 169, kReturn = 177, kGotoW = 200, kJsrW = 201;

int32_t s4(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int32_t>((uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) |
                                (uint32_t(b[at + 2]) << 8) | b[at + 3]);
}
int s2(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int16_t>((b[at] << 8) | b[at + 1]);
}

// length bytes of nops with the instruction bytes placed at their pcs.
std::vector<uint8_t> codeOf(size_t length, const std::vector<std::pair<size_t, std::vector<uint8_t>>>& at) {
    std::vector<uint8_t> code(length, kNop);
    for (const auto& [pc, bytes] : at)
        for (size_t k = 0; k < bytes.size(); ++k) code[pc + k] = bytes[k];
    return code;
}

void insertNops(LoadedClass& c, long pc, int count) {
    for (JB_LinkList::Node* n = c.code->getInstructionList().getFirstNode(); n != nullptr;
         n = static_cast<JB_LinkList::Node*>(n->next)) {
        JB_Instruction* i = static_cast<JB_Instruction*>(n->data);
        if (i->getPC() != pc) continue;
        JB_Instruction nop(OPC_NOP);
        for (int k = 0; k < count; ++k) i->addBefore(nop);
        return;
    }
    ADD_FAILURE() << "no instruction at " << pc;
}

struct WideningCase {
    const char* what;
    MethodSpec method;
    long insertAt;
    int nops;
    // Checks the written code; the class is written once more and must give the same bytes.
    std::function<void(const WrittenCode&)> expect;
};

MethodSpec method(std::vector<uint8_t> code) {
    MethodSpec m;
    m.descriptor = "()V";
    m.maxStack = 1;
    m.maxLocals = 1;
    m.code = std::move(code);
    return m;
}

std::vector<WideningCase> cases() {
    std::vector<WideningCase> all;
    {
        // goto +32763 over nops to a return; 8 nops inside its span push the return out of its reach.
        MethodSpec m = method(codeOf(32764, {{0, {kGoto, 0x7F, 0xFB}}, {32763, {kReturn}}}));
        all.push_back({"a forward goto becomes goto_w", m, 3, 8, [](const WrittenCode& w) {
                           ASSERT_EQ(w.code.size(), 32764u + 2 + 8);
                           EXPECT_EQ(w.code[0], kGotoW);
                           EXPECT_EQ(s4(w.code, 1), 32763 + 2 + 8)
                               << "lands on the return, past the inserted nops";
                           EXPECT_EQ(w.code.back(), kReturn);
                       }});
    }
    {
        // iconst_0, ifeq over the nops; a handler range over the fall-through; lines at 0, 1 and 4.
        MethodSpec m = method(codeOf(32764, {{0, {kIconst0}}, {1, {kIfeq, 0x7F, 0xFA}}, {32763, {kReturn}}}));
        m.exceptions = {{4, 32763, 32763, 0}};
        m.withLineTable = true;
        m.lines = {{0, 1}, {1, 2}, {4, 3}};
        all.push_back(
            {"a forward conditional is inverted around a goto_w", m, 4, 8, [](const WrittenCode& w) {
                 ASSERT_EQ(w.code.size(), 32764u + 5 + 8);
                 EXPECT_EQ(w.code[1], kIfne) << "the inverted condition";
                 EXPECT_EQ(s2(w.code, 2), 8) << "jumps over itself and the goto_w";
                 EXPECT_EQ(w.code[4], kGotoW);
                 EXPECT_EQ(4 + s4(w.code, 5), 32763 + 5 + 8) << "the goto_w reaches the old target";
                 EXPECT_EQ(w.code[9], kNop) << "the fall-through runs the code inserted there";
                 ASSERT_EQ(w.exceptions.size(), 1u);
                 EXPECT_EQ(w.exceptions[0].start, 9) << "the range covers the code inserted at its start";
                 EXPECT_EQ(w.exceptions[0].end, 32763 + 13);
                 EXPECT_EQ(w.exceptions[0].handler, 32763 + 13);
                 EXPECT_EQ(w.lines, (std::vector<kodex_test::LineEntry>{{0, 1}, {1, 2}, {17, 3}}));
             }});
    }
    {
        // A loop: nops, then goto back to 0 and a return; nops inserted inside the loop.
        MethodSpec m = method(codeOf(32767, {{32763, {kGoto, 0x80, 0x05}}, {32766, {kReturn}}}));
        all.push_back({"a backward goto becomes goto_w", m, 1, 8, [](const WrittenCode& w) {
                           ASSERT_EQ(w.code.size(), 32767u + 2 + 8);
                           EXPECT_EQ(w.code[32771], kGotoW);
                           EXPECT_EQ(s4(w.code, 32772), -32771) << "back to the method's start";
                       }});
    }
    {
        // jsr to a subroutine at the end: astore_0, ret 0.
        std::vector<uint8_t> code =
            codeOf(32766, {{0, {kJsr, 0x7F, 0xFB}}, {3, {kReturn}}, {32763, {kAstore0}}, {32764, {kRet, 0}}});
        all.push_back({"a jsr becomes jsr_w", method(code), 4, 8, [](const WrittenCode& w) {
                           ASSERT_EQ(w.code.size(), 32766u + 2 + 8);
                           EXPECT_EQ(w.code[0], kJsrW);
                           EXPECT_EQ(s4(w.code, 1), 32763 + 2 + 8);
                           EXPECT_EQ(w.code[5], kReturn) << "the return address follows the jsr_w";
                       }});
    }
    {
        // goto at 0 reaches 32766 exactly, goto at 3 reaches 32770 exactly; one nop between those two
        // targets widens only the second, whose growth then widens the first.
        std::vector<uint8_t> code =
            codeOf(32771, {{0, {kGoto, 0x7F, 0xFE}}, {3, {kGoto, 0x7F, 0xFF}}, {32770, {kReturn}}});
        all.push_back({"one widening pushes an enclosing branch out of reach", method(code), 32767, 1,
                       [](const WrittenCode& w) {
                           ASSERT_EQ(w.code.size(), 32771u + 2 + 2 + 1);
                           EXPECT_EQ(w.code[0], kGotoW);
                           EXPECT_EQ(s4(w.code, 1), 32766 + 4) << "past both widened branches";
                           EXPECT_EQ(w.code[5], kGotoW);
                           EXPECT_EQ(5 + s4(w.code, 6), 32770 + 5) << "past both and the inserted nop";
                       }});
    }
    return all;
}

TEST(BranchWidening, BranchesOutOfReachAreWidened) {
    for (const WideningCase& k : cases()) {
        SCOPED_TRACE(k.what);
        LoadedClass c(kodex_test::oneMethodClass(k.method));
        ASSERT_NE(c.code, nullptr);
        insertNops(c, k.insertAt, k.nops);
        std::vector<uint8_t> out = c.write();
        ASSERT_FALSE(out.empty());
        k.expect(WrittenCode(out));
        EXPECT_EQ(c.write(), out) << "a second write gives the same bytes";
    }
}

TEST(BranchWidening, OnlyCodePast65535BytesIsRefused) {
    // ifeq over half the code; the inserted nop fits, but the widening it forces would not.
    MethodSpec m = method(codeOf(65531, {{0, {kIconst0}}, {1, {kIfeq, 0x7F, 0xFF}}, {65530, {kReturn}}}));
    std::vector<uint8_t> original = kodex_test::oneMethodClass(m);
    LoadedClass c(original);
    insertNops(c, 4, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(kodex_test::failedCondition([&] { c.code->getWriteLength(); }), "newLength <= MAX_CODE_LENGTH");
    EXPECT_TRUE(c.write().empty());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.bytes, original) << "a refused layout must not touch the class image";
}

TEST(BranchWidening, DroppedEditsDropTheWidening) {
    MethodSpec m = method(codeOf(32764, {{0, {kGoto, 0x7F, 0xFB}}, {32763, {kReturn}}}));
    std::vector<uint8_t> original = kodex_test::oneMethodClass(m);
    LoadedClass c(original);
    insertNops(c, 3, 8);
    ASSERT_FALSE(c.write().empty());
    c.code->discardEdits();
    EXPECT_EQ(c.write(), original) << "the body is written as read again";
}

// In a class with stack maps the inverted branch's fall-through becomes a branch target, so it needs a
// frame: derived from the frame before the branch (here the method's first frame) through the code
// between, and written whole, with any type known only by name given a Class constant.
TEST(BranchWidening, TheFallThroughOfAnInvertedBranchGetsADerivedFrame) {
    MethodSpec m = method(codeOf(32764, {{0, {kIconst0}}, {1, {kIfeq, 0x7F, 0xFA}}, {32763, {kReturn}}}));
    m.descriptor = "(Ljava/lang/String;J)V";
    m.maxLocals = 3;
    m.extraCodeAttributes = {{"StackMapTable", {0, 0}}};  // no frames of its own
    kodex_test::ClassBuilder b("T", 52);
    b.addMethod(m);
    LoadedClass c(b.build());
    insertNops(c, 4, 8);
    std::vector<uint8_t> out = c.write();
    ASSERT_FALSE(out.empty());
    LoadedClass written(out);
    const JB_CodeAttribute* frames = nullptr;
    for (JB_LinkList::Node* n = written.code->getCodeAttributes().getFirstNode(); n != nullptr;
         n = static_cast<JB_LinkList::Node*>(n->next)) {
        const JB_CodeAttribute* a = static_cast<const JB_CodeAttribute*>(n->data);
        if (std::string(a->getName()) == "StackMapTable") frames = a;
    }
    ASSERT_NE(frames, nullptr);
    const auto* body = reinterpret_cast<const unsigned char*>(frames->JB_Attribute::getAttribute());
    ASSERT_EQ(frames->JB_Attribute::getAttributeLength(), 2u + 1 + 2 + 2 + 3 + 1 + 2);
    EXPECT_EQ((body[0] << 8) | body[1], 1) << "one frame";
    EXPECT_EQ(body[2], 255) << "written whole";
    EXPECT_EQ((body[3] << 8) | body[4], 9) << "right after the goto_w";
    EXPECT_EQ((body[5] << 8) | body[6], 2) << "the String and the long";
    EXPECT_EQ(body[7], 7);
    EXPECT_STREQ(
        written.cls->getConstantPool()[static_cast<uint16_t>((body[8] << 8) | body[9])].getClassName(),
        "java/lang/String");
    EXPECT_EQ(body[10], 4) << "a long";
    EXPECT_EQ((body[11] << 8) | body[12], 0) << "the compared value is consumed";
}

// Between the last frame and the branch the code must run straight; where it does not (here a goto
// that the class gives no frame after), no frame can be derived and the method is refused.
TEST(BranchWidening, AFrameThatCannotBeDerivedRefusesTheLayout) {
    MethodSpec m = method(
        codeOf(32767, {{0, {kGoto, 0, 3}}, {3, {kIconst0}}, {4, {kIfeq, 0x7F, 0xFA}}, {32766, {kReturn}}}));
    m.extraCodeAttributes = {{"StackMapTable", {0, 0}}};
    kodex_test::ClassBuilder b("T", 52);
    b.addMethod(m);
    LoadedClass c(b.build());
    insertNops(c, 7, 8);
    testing::internal::CaptureStderr();
    EXPECT_EQ(kodex_test::failedCondition([&] { c.code->getWriteLength(); }),
              "frameDerivedForEveryWidenedBranch");
    testing::internal::GetCapturedStderr();
}

}  // namespace
