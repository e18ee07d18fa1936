// Insertion of instructions and generated calls: list order, entry and return placement, argument
// pushes, constant reuse and the remaining capacity.
#include <gtest/gtest.h>

#include "JB_Code.h"
#include "JB_ConstantPool.h"
#include "JB_ConstantPoolEntry.h"
#include "JB_Instruction.h"
#include "code_fixture.h"

namespace {

using kodex_test::failsCheck;
using kodex_test::LoadedClass;
using kodex_test::MethodSpec;
using kodex_test::WrittenCode;

// Checks where inserted instructions and calls end up by comparing written code bytes with bytes
// assembled by hand. The insertion tests build a class with one method, edit its code through the
// model, write it and parse the output again, while the tests of refusals and of remaining
// capacity look at the model alone. Expected calls are built from constant pool indices requested
// before the insertion, which works only because the insertion then finds the same pool entries.
MethodSpec returnOnly() {
    MethodSpec m;
    m.descriptor = "()V";
    m.code = {177};
    return m;
}

// Operand 1 is the byte right after the opcode, so bipush(1) appears in the written code as 16, 1.
JB_Instruction bipush(int v) {
    JB_Instruction i(OPC_BIPUSH);
    i.setSignedOperand(1, v);
    return i;
}

// Opcode 184 is invokestatic, followed by the pool index with its high byte first: index 0x0102
// gives 184, 1, 2.
std::vector<uint8_t> call(uint16_t m) {
    return {184, static_cast<uint8_t>(m >> 8), static_cast<uint8_t>(m)};
}

TEST(CodeInsertion, TwoAddBeforeKeepCallOrderTwoAddAfterReverseIt) {
    MethodSpec m;
    m.descriptor = "()V";
    m.code = {0, 177};
    LoadedClass c(kodex_test::oneMethodClass(m));
    JB_Instruction* nop = static_cast<JB_Instruction*>(c.code->getInstructionList().getHead());
    // The list grows as 1 nop, then 1 2 nop, then 1 2 nop 3, and finally 1 2 nop 4 3, with the
    // return staying last throughout.
    nop->addBefore(bipush(1));
    nop->addBefore(bipush(2));
    nop->addAfter(bipush(3));
    nop->addAfter(bipush(4));
    WrittenCode w(c.write());
    EXPECT_EQ(w.code, (std::vector<uint8_t>{16, 1, 16, 2, 0, 16, 4, 16, 3, 177}))
        << "the latest insertion is always nearest to the instruction";
}

TEST(CodeInsertion, ListsKeepTheirOrderOnBothSides) {
    MethodSpec m;
    m.descriptor = "()V";
    m.code = {0, 177};
    LoadedClass c(kodex_test::oneMethodClass(m));
    JB_Instruction a = bipush(1), b = bipush(2);
    // The list holds the addresses of the locals a and b, so both must stay alive until the
    // insertions are done.
    JB_LinkList list;
    list.append(&a);
    list.append(&b);
    JB_Instruction* nop = static_cast<JB_Instruction*>(c.code->getInstructionList().getHead());
    nop->addBefore(list);
    // A list goes in as one block, so 1 still precedes 2 here, where two single addAfter calls
    // would give 2, 1. Using the same list again also needs the first insertion to have left it
    // intact.
    nop->addAfter(list);
    WrittenCode w(c.write());
    EXPECT_EQ(w.code, (std::vector<uint8_t>{16, 1, 16, 2, 0, 16, 1, 16, 2, 177}));
}

TEST(CodeInsertion, ReturnOnlyMethodGetsEntryThenExitThenReturn) {
    LoadedClass c(kodex_test::oneMethodClass(returnOnly()));
    uint16_t in = c.cls->getConstantPool().getConstantMethodref("R", "in", JB_Signature("()V"));
    uint16_t out = c.cls->getConstantPool().getConstantMethodref("R", "out", JB_Signature("()V"));
    // The cast selects the overload taking a pointer to argument slots; other tests pass an
    // integer or a string in this position. With no parameters in the signature there are no slots
    // to read.
    c.code->addBefore("R", "in", JB_Signature("()V"), static_cast<void*>(nullptr));
    c.code->addAfter("R", "out", JB_Signature("()V"), static_cast<void*>(nullptr));
    WrittenCode w(c.write());
    std::vector<uint8_t> expected = call(in);
    for (uint8_t b : call(out)) expected.push_back(b);
    expected.push_back(177);
    EXPECT_EQ(w.code, expected);
}

TEST(CodeInsertion, AddAfterCoversEveryReturnButNotAthrow) {
    MethodSpec m;
    // 0 iload_0, 1 ifeq 8, 4 iload_0, 5 ifne 10, 8 iconst_0, 9 ireturn, 10 iconst_1, 11 ireturn,
    // 12 aconst_null, 13 athrow, 14 iconst_2, 15 ireturn
    m.code = {26, 153, 0, 7, 26, 154, 0, 5, 3, 172, 4, 172, 1, 191, 5, 172};
    LoadedClass c(kodex_test::oneMethodClass(m));
    uint16_t out = c.cls->getConstantPool().getConstantMethodref("R", "out", JB_Signature("()V"));
    c.code->addAfter("R", "out", JB_Signature("()V"), static_cast<void*>(nullptr));
    WrittenCode w(c.write());
    std::vector<uint8_t> x = call(out);
    // the ifne's target moves past the first inserted call: its offset grows from 5 to 8
    std::vector<uint8_t> expected = {26, 153, 0, 7, 26, 154, 0, 8, 3};
    // The ifeq keeps its offset of 7, because both it and its target at 8 lie before the first
    // insertion at 9.
    expected.insert(expected.end(), x.begin(), x.end());
    expected.insert(expected.end(), {172, 4});
    expected.insert(expected.end(), x.begin(), x.end());
    expected.insert(expected.end(), {172, 1, 191, 5});
    expected.insert(expected.end(), x.begin(), x.end());
    expected.push_back(172);
    EXPECT_EQ(w.code, expected) << "three copies, one before each return; nothing at the athrow";
}

// A loop whose head is the first instruction: the jump back to offset 0 lands after the entry call, so
// the call runs once per invocation, while a jump to any other instruction runs what was put before it.
TEST(CodeInsertion, JumpBackToOffsetZeroSkipsTheEntryCode) {
    MethodSpec m;
    m.descriptor = "(I)V";
    m.code = {132, 0, 0xFF, 26, 154, 0xFF, 0xFC, 177};  // 0 iinc 0 -1, 3 iload_0, 4 ifne 0, 7 return
    LoadedClass c(kodex_test::oneMethodClass(m));
    uint16_t in = c.cls->getConstantPool().getConstantMethodref("R", "in", JB_Signature("()V"));
    c.code->addBefore("R", "in", JB_Signature("()V"), static_cast<void*>(nullptr));
    WrittenCode w(c.write());
    std::vector<uint8_t> expected = call(in);
    // The operand 0xFFFC is -4 and stays the same because the branch and its target both move by
    // 3, from 4 to 7 and from 0 to 3. A jump to the call itself would need -7, or 0xFFF9.
    expected.insert(expected.end(), {132, 0, 0xFF, 26, 154, 0xFF, 0xFC, 177});
    EXPECT_EQ(w.code, expected) << "the ifne at 7 goes back to 3, the iinc, not to the call at 0";
}

TEST(CodeInsertion, IntegerArgumentsUseTheShortestPush) {
    struct Case {
        int32_t value;
        uint8_t opcode;
    };
    // The values sit on both sides of each limit: bipush holds a signed byte, -128 to 127, and
    // sipush a signed 16-bit value, -32768 to 32767. 32768 is the first positive value that needs
    // a constant.
    const Case cases[] = {{127, OPC_BIPUSH},   {-128, OPC_BIPUSH},   {128, OPC_SIPUSH}, {-129, OPC_SIPUSH},
                          {32767, OPC_SIPUSH}, {-32768, OPC_SIPUSH}, {32768, OPC_LDC},  {5, OPC_BIPUSH}};
    for (const Case& k : cases) {
        // A new class for each value keeps constants added by one case out of the pool of the
        // next.
        LoadedClass c(kodex_test::oneMethodClass(returnOnly()));
        c.code->addBefore("R", "line", JB_Signature("(I)V"), k.value);
        WrittenCode w(c.write());
        ASSERT_GE(w.code.size(), 4u);
        EXPECT_EQ(w.code[0], k.opcode) << "value " << k.value;
        long pushed = 0;
        if (k.opcode == OPC_BIPUSH) pushed = static_cast<int8_t>(w.code[1]);
        // The operand is stored high byte first, and the cast to 16 bits restores the sign: 0xFF,
        // 0x7F becomes 0xFF7F, which is -129.
        if (k.opcode == OPC_SIPUSH) pushed = static_cast<int16_t>((w.code[1] << 8) | w.code[2]);
        if (k.opcode == OPC_LDC) {
            // ldc carries a one-byte index into the pool of the written class, so the lookup goes
            // through w and not c. The tag is asserted before the downcast, which would be invalid
            // for another kind of entry.
            const JB_ConstantPoolEntry& e = w.loaded.cls->getConstantPool()[w.code[1]];
            ASSERT_EQ(e.getTag(), CONSTANT_Integer);
            pushed = static_cast<const JB_ConstantInteger&>(e).getValue();
        }
        EXPECT_EQ(pushed, k.value);
    }
}

TEST(CodeInsertion, ByteAndShortArgumentsAreNarrowed) {
    LoadedClass c(kodex_test::oneMethodClass(returnOnly()));
    // Each slot has a bit set above the width of its argument. Only the low byte 0xFF of 0x1FF and
    // the low 16 bits 0x8000 of 0x18000 may survive; without narrowing the values would be 511 and
    // 98304.
    uintptr_t slots[2] = {static_cast<uintptr_t>(0x1FF),
                          static_cast<uintptr_t>(0x18000)};  // -1 as B, -32768 as S
    c.code->addBefore("R", "bs", JB_Signature("(BS)V"), static_cast<void*>(slots));
    WrittenCode w(c.write());
    ASSERT_GE(w.code.size(), 5u);
    EXPECT_EQ(w.code[0], OPC_BIPUSH);
    EXPECT_EQ(static_cast<int8_t>(w.code[1]), -1);
    EXPECT_EQ(w.code[2], OPC_SIPUSH);
    EXPECT_EQ(static_cast<int16_t>((w.code[3] << 8) | w.code[4]), -32768);
}

TEST(CodeInsertion, StringArgumentReusesAnExistingConstant) {
    LoadedClass c(kodex_test::oneMethodClass(returnOnly()));
    JB_ConstantPool& pool = c.cls->getConstantPool();
    // The string is added before the size is taken, so it is not part of the growth measured
    // below. A second String entry made by either call would show up as extra growth.
    uint16_t existing = pool.getConstantString("hello");
    uint32_t sizeBefore = pool.getSize();
    c.code->addBefore("R", "s", JB_Signature("(Ljava/lang/String;)V"), "hello");
    c.code->addAfter("R", "s", JB_Signature("(Ljava/lang/String;)V"), "hello");
    uint32_t sizeAfter = pool.getSize();
    WrittenCode w(c.write());
    ASSERT_GE(w.code.size(), 2u);
    EXPECT_EQ(w.code[0], OPC_LDC);
    EXPECT_EQ(w.code[1], existing);
    EXPECT_EQ(sizeAfter - sizeBefore, 6u)
        << "Utf8 and Class for R, Utf8 name and descriptor, NameAndType, Methodref: "
           "no second String and no second Methodref";
}

TEST(CodeInsertion, OtherObjectArgumentEndsTheArguments) {
    LoadedClass c(kodex_test::oneMethodClass(returnOnly()));
    uintptr_t slots[2] = {0, 7};
    c.code->addBefore("R", "o", JB_Signature("(Ljava/lang/Object;I)V"), static_cast<void*>(slots));
    WrittenCode w(c.write());
    // Four bytes are the three-byte call and the return, so the 7 in the second slot leaves no
    // trace in the code.
    ASSERT_EQ(w.code.size(), 4u);
    EXPECT_EQ(w.code[0], OPC_INVOKESTATIC) << "nothing is pushed for the Object or anything after it";
}

TEST(CodeInsertion, UnsupportedArgumentKindsFail) {
    // These are boolean, long, double, an int array and char. A class is built for each signature,
    // so a refused edit cannot affect the next case.
    for (const char* sig : {"(Z)V", "(J)V", "(D)V", "([I)V", "(C)V"}) {
        LoadedClass c(kodex_test::oneMethodClass(returnOnly()));
        uintptr_t slots[1] = {1};
        EXPECT_TRUE(failsCheck([&] {
            c.code->addBefore("R", "x", JB_Signature(sig), static_cast<void*>(slots));
        })) << sig;
    }
}

TEST(CodeInsertion, InstructionWithoutCodeCannotBeEdited) {
    // This instruction was never put into the list of a method body, so there is no place to
    // insert next to it. Both the single instruction form and the generated call form must refuse.
    JB_Instruction loose(OPC_NOP);
    EXPECT_TRUE(failsCheck([&] { loose.addBefore(bipush(1)); }));
    EXPECT_TRUE(
        failsCheck([&] { loose.addAfter("R", "x", JB_Signature("()V"), static_cast<void*>(nullptr)); }));
}

TEST(CodeInsertion, RemainingCapacity) {
    MethodSpec m;
    m.descriptor = "()V";
    m.code.assign(99, 0);
    m.code.push_back(177);
    LoadedClass c(kodex_test::oneMethodClass(m));
    // The 1100 is the 100 code bytes, 99 nops and a return, plus the 1000 that the switch test
    // below also subtracts. 65535 is the largest code length a class file allows.
    EXPECT_EQ(c.code->getRemainingCapacity(), 65535 - 1100);
    c.code->addBefore("R", "in", JB_Signature("()V"), static_cast<void*>(nullptr));
    // The call has no arguments to push, so it costs just the three bytes of the invokestatic.
    EXPECT_EQ(c.code->getRemainingCapacity(), 65535 - 1100 - 3);
}

TEST(CodeInsertion, RemainingCapacityCountsSwitchPaddingThatMayGrow) {
    std::vector<uint8_t> code = {0};
    kodex_test::appendTableSwitch(code, 0, 0, {3, 3});  // at pc 1: 2 padding bytes, one more may come
    code.push_back(177);
    MethodSpec m;
    m.descriptor = "()V";
    m.code = code;
    LoadedClass c(kodex_test::oneMethodClass(m));
    // The added 1 is the padding the switch could still gain: at pc 1 it has 2 bytes, but three
    // inserted bytes would move it to pc 4, where it needs 3.
    EXPECT_EQ(c.code->getRemainingCapacity(), 65535 - (static_cast<long>(code.size()) + 1 + 1000));
}

// Inserting before a switch at every position of the padding cycle keeps its tables readable.
TEST(CodeInsertion, SwitchesKeepTheirTargetsAcrossEveryPaddingChange) {
    // Four starting positions combined with zero to three inserted bytes cover every change from
    // one alignment to another, including no change.
    for (int before = 0; before < 4; ++before) {
        for (int inserted = 0; inserted < 4; ++inserted) {
            // iload_0, nops, then a tableswitch 0..1 whose default and cases all go to the return after it.
            MethodSpec m;
            m.descriptor = "(I)V";
            std::vector<uint8_t> body = {26};
            body.insert(body.end(), static_cast<size_t>(before), 0);
            size_t sw2 = body.size();
            // The switch operands must start at a multiple of 4 from the start of the code. A
            // switch at 1 needs 2 padding bytes, at 3 none and at 4 three.
            size_t padding = 3 - sw2 % 4;
            // Offsets count from the switch opcode: 1 for the opcode, the padding, 12 for default,
            // low and high, and 8 for two case offsets. With no nops before it, the switch at 1
            // gets 1 + 2 + 12 + 8 = 23, which leads to the return at 24.
            int32_t rel = static_cast<int32_t>(1 + padding + 12 + 8);
            body.push_back(170);
            for (size_t p = 0; p < padding; ++p) body.push_back(0);
            for (int32_t v : {rel, 0, 1, rel, rel}) kodex_test::put4(body, v);
            body.push_back(177);
            m.code = body;
            LoadedClass c(kodex_test::oneMethodClass(m));
            JB_Instruction* first = static_cast<JB_Instruction*>(c.code->getInstructionList().getHead());
            // The nops go before the iload_0, so the switch moves by exactly the number inserted.
            for (int k = 0; k < inserted; ++k) first->addBefore(JB_Instruction(OPC_NOP));
            std::vector<uint8_t> out = c.write();
            ASSERT_FALSE(out.empty());
            WrittenCode w(out);
            kodex_test::ParsedInstructions p(w.code);
            ASSERT_TRUE(p.parse()) << "before " << before << " inserted " << inserted;
            // The lookup takes a pc in the new code, and a null result would mean that no
            // instruction starts where the switch should now be.
            auto* s = static_cast<JB_InstructionSwitch*>(p.at(static_cast<long>(sw2) + inserted));
            ASSERT_NE(s, nullptr);
            ASSERT_TRUE(s->isSwitch());
            long retPC = static_cast<long>(w.code.size()) - 1;
            EXPECT_EQ(static_cast<long>(s->getTarget()), retPC)
                << "before " << before << " inserted " << inserted;
            EXPECT_EQ(static_cast<long>(s->getTarget(0)), retPC);
            EXPECT_EQ(static_cast<long>(s->getTarget(1)), retPC);
            // The old padding is taken off and the padding for the new position added. With before
            // 0 and inserted 3, the switch moves from 1 to 4 and the size becomes 25 + 3 - 2 + 3 =
            // 29.
            EXPECT_EQ(w.code.size(),
                      body.size() + static_cast<size_t>(inserted) - padding + (3 - (sw2 + inserted) % 4));
        }
    }
}

}  // namespace
