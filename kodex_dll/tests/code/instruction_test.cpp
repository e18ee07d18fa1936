// The opcode table and the instruction kinds: parsing, operand access, width, copying and printing.
#include <gtest/gtest.h>

#include <sstream>

#include "JB_Instruction.h"
#include "OpcodeInfo.h"
#include "instruction_fixture.h"

namespace {

using kodex_test::failsCheck;
using kodex_test::ParsedInstructions;

// The ranges are disjoint and their widths add up to all 256 one-byte opcodes, so each opcode gets
// exactly one kind. Some kinds take two rows because their opcodes are not adjacent: iinc (132) is
// arithmetic but sits behind the logic opcodes 126 to 131, and ifnull and ifnonnull (198, 199) sit
// far from the other conditional branches.
TEST(OpcodeTable, KindsByRange) {
    struct Case {
        // Both ends are inclusive; a kind with a single opcode repeats it, as in {187, 187}.
        int first, last;
        JB_InstructionType kind;
    };
    const Case cases[] = {
        {0, 0, IT_NOP},         {1, 20, IT_CONST},      {21, 53, IT_LOAD},       {54, 86, IT_STORE},
        {87, 95, IT_STACK},     {96, 125, IT_ARITH},    {132, 132, IT_ARITH},    {126, 131, IT_LOGIC},
        {133, 147, IT_CONVERT}, {148, 152, IT_COMPARE}, {153, 166, IT_IF},       {198, 199, IT_IF},
        {167, 168, IT_GOTO},    {200, 201, IT_GOTO},    {169, 169, IT_RET},      {170, 171, IT_SWITCH},
        {172, 177, IT_RETURN},  {178, 181, IT_FIELD},   {182, 186, IT_INVOKE},   {187, 187, IT_NEW},
        {188, 190, IT_ARRAY},   {197, 197, IT_ARRAY},   {191, 191, IT_THROW},    {192, 193, IT_CHECK},
        {194, 195, IT_MONITOR}, {196, 196, IT_WIDE},    {202, 255, IT_RESERVED},
    };
    // Counts opcodes visited, not distinct ones, so the final 256 means full coverage only while
    // the ranges do not overlap.
    int covered = 0;
    for (const Case& c : cases)
        for (int op = c.first; op <= c.last; ++op, ++covered)
            EXPECT_EQ(OpcodeInfo::opcInfo[op].type, c.kind) << "opcode " << op;
    EXPECT_EQ(covered, 256);
}

// A field size holds two facts: its magnitude is the operand's width in bytes and a negative sign
// marks a signed operand. So iinc is {1, -1}, an unsigned local index and a signed increment, and
// the widths of invokeinterface, 2 + 1 + 1, give its operand length of 4. The switches have -1
// because their length depends on padding and on the number of cases.
TEST(OpcodeTable, OperandLayouts) {
    struct Case {
        int op;
        int length, num, s1, s2, s3;
    };
    const Case cases[] = {
        {16, 1, 1, -1, 0, 0},  {17, 2, 1, -2, 0, 0},  {18, 1, 1, 1, 0, 0},     {25, 1, 1, 1, 0, 0},
        {58, 1, 1, 1, 0, 0},   {169, 1, 1, 1, 0, 0},  {188, 1, 1, 1, 0, 0},    {19, 2, 1, 2, 0, 0},
        {20, 2, 1, 2, 0, 0},   {184, 2, 1, 2, 0, 0},  {193, 2, 1, 2, 0, 0},    {132, 2, 2, 1, -1, 0},
        {153, 2, 1, -2, 0, 0}, {168, 2, 1, -2, 0, 0}, {199, 2, 1, -2, 0, 0},   {185, 4, 3, 2, 1, 1},
        {197, 3, 2, 2, 1, 0},  {200, 4, 1, -4, 0, 0}, {170, -1, -1, -1, 0, 0}, {171, -1, -1, -1, 0, 0},
        {26, 0, 0, 0, 0, 0},   {196, 0, 0, 0, 0, 0},  {186, 4, 3, 2, 1, 1},    {254, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const OpcodeInfo& r = OpcodeInfo::opcInfo[c.op];
        EXPECT_EQ(r.operandLength, c.length) << "opcode " << c.op;
        EXPECT_EQ(r.numOperand, c.num) << "opcode " << c.op;
        // Slot 0 stands for the opcode byte itself, so operand sizes start at slot 1; the switches
        // follow this too.
        EXPECT_EQ(r.fieldSize[0], 1);
        EXPECT_EQ(r.fieldSize[1], c.s1) << "opcode " << c.op;
        EXPECT_EQ(r.fieldSize[2], c.s2) << "opcode " << c.op;
        EXPECT_EQ(r.fieldSize[3], c.s3) << "opcode " << c.op;
    }
    // The argument counts from 0 and the result is the sum of the widths before that operand,
    // without the opcode byte. The third operand of invokeinterface is thus at 2 + 1 = 3, and
    // index 3 is already past its three operands.
    EXPECT_EQ(OpcodeInfo::opcInfo[132].getOperandOffset(0), 0);
    EXPECT_EQ(OpcodeInfo::opcInfo[132].getOperandOffset(1), 1);
    EXPECT_EQ(OpcodeInfo::opcInfo[185].getOperandOffset(2), 3);
    EXPECT_TRUE(failsCheck([] { OpcodeInfo::opcInfo[185].getOperandOffset(3); }));
    // Declares two operand bytes but lists one field of one byte.
    EXPECT_TRUE(failsCheck([] { OpcodeInfo("bad", IT_NOP, 2, 1, 1, 0, 0); }))
        << "an operand length that does not match the sizes is an internal error";
}

TEST(OpcodeTable, NamesOfStandardAndReservedRows) {
    struct Case {
        int op;
        const char* name;
    };
    const Case cases[] = {{0, "nop"},
                          {16, "bipush"},
                          {132, "iinc"},
                          {170, "tableswitch"},
                          {186, "invokedynamic"},
                          {196, "wide"},
                          {201, "jsr_w"},
                          {202, "breakpoint"},
                          {203, "ldc_quick"},
                          {218, "invokeinterface_quick"},
                          {229, "nonnull_quick"},
                          {230, "??"},
                          {253, "??"},
                          {254, "software"},
                          {255, "hardware"}};
    for (const Case& c : cases) EXPECT_STREQ(OpcodeInfo::opcInfo[c.op].name, c.name) << "opcode " << c.op;
}

// The prefix is an instruction of its own, one byte at pc 0, and the iinc after it carries the
// wide flag. The iinc takes 1 + 2 + 2 = 5 bytes from pc 1, which puts the return at 6. Its
// operands are 0x012C = 300 and 0xFFFE = -2.
TEST(InstructionParse, WideIincOfLocal300ByMinus2) {
    ParsedInstructions p({196, 132, 0x01, 0x2C, 0xFF, 0xFE, 177});
    ASSERT_TRUE(p.parse());
    ASSERT_EQ(p.instrs.size(), 3u);
    JB_Instruction* prefix = p.instrs[0];
    JB_Instruction* iinc = p.instrs[1];
    EXPECT_EQ(prefix->getOpcode(), OPC_WIDE);
    EXPECT_EQ(prefix->getWriteLength(), 1u);
    EXPECT_FALSE(prefix->isWide());
    EXPECT_TRUE(iinc->isWide());
    EXPECT_EQ(iinc->getPC(), 1);
    EXPECT_EQ(iinc->getWriteLength(), 5u);
    EXPECT_EQ(iinc->getUnsignedOperand(1), 300u);
    EXPECT_EQ(iinc->getSignedOperand(2), -2);
    EXPECT_EQ(p.instrs[2]->getPC(), 6);
}

TEST(InstructionParse, RejectedInput) {
    struct Case {
        const char* what;
        std::vector<uint8_t> code;
    };
    // In the oversized tableswitch low is the smallest and high the largest 32-bit integer, so
    // high - low + 1 is 2^32, which wraps to 0 in 32-bit arithmetic. The last lookupswitch
    // announces two pairs of 8 bytes but carries only one.
    const std::vector<Case> cases = {
        {"wide before an arithmetic opcode", {196, 96}},
        {"wide before a branch", {196, 167, 0, 0}},
        {"186 in a pool of the oldest version", {186, 0, 1, 0, 0}},
        {"reserved 202", {202}},
        {"reserved 255", {255}},
        {"truncated sipush", {17, 0}},
        {"truncated goto_w", {200, 0, 0, 0}},
        {"truncated tableswitch", {170, 0, 0, 0, 0, 0, 0, 0}},
        {"tableswitch with high below low", {170, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
        {"tableswitch whose count exceeds the code",
         {170, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
        {"lookupswitch with negative npairs", {171, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"lookupswitch whose pairs exceed the code",
         {171, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps the instructions read before one failure out of the
        // next case.
        ParsedInstructions p(c.code);
        EXPECT_FALSE(p.parse()) << c.what;
    }
}

// A target is the pc of the branch opcode plus its offset: 1 - 1 = 0, 4 + 5 = 9 and 7 - 7 = 0.
// Offset 9 lies inside the goto_w that fills 7 to 11, so parsing does not ask that a target be the
// start of an instruction.
TEST(InstructionParse, BranchTargetIsAbsoluteOldOffset) {
    // 0 nop, 1 goto -1, 4 ifnull +5, 7 goto_w -7, 12 return
    ParsedInstructions p({0, 167, 0xFF, 0xFF, 198, 0, 5, 200, 0xFF, 0xFF, 0xFF, 0xF9, 177});
    ASSERT_TRUE(p.parse());
    auto* g = static_cast<JB_InstructionBranch*>(p.at(1));
    auto* ifn = static_cast<JB_InstructionBranch*>(p.at(4));
    auto* gw = static_cast<JB_InstructionBranch*>(p.at(7));
    ASSERT_TRUE(g->isBranch() && ifn->isBranch() && gw->isBranch());
    EXPECT_EQ(g->getTarget(), 0u);
    EXPECT_EQ(ifn->getTarget(), 9u);
    EXPECT_EQ(gw->getTarget(), 0u);
    // The operand keeps the relative offset as stored; only getTarget() makes it absolute.
    EXPECT_EQ(gw->getSignedOperand(1), -7);
    EXPECT_EQ(gw->getWriteLength(), 5u);
}

// Padding moves the default offset to the next multiple of 4: a switch at pc 1 has 2 padding bytes
// and its default at 4. The pattern repeats every four positions, so pc 0 to 3, reached by leading
// nops, cover it.
TEST(InstructionParse, TableSwitchPaddingAtEveryPosition) {
    for (int pc = 0; pc < 4; ++pc) {
        std::vector<uint8_t> code(static_cast<size_t>(pc), 0);
        kodex_test::appendTableSwitch(code, 5, 7, {100, 101, 102, 103});
        ParsedInstructions p(code);
        ASSERT_TRUE(p.parse()) << "pc " << pc;
        auto* sw = static_cast<JB_InstructionSwitch*>(p.at(pc));
        ASSERT_NE(sw, nullptr);
        ASSERT_TRUE(sw->isSwitch());
        EXPECT_EQ(sw->getNumPadding(), 3 - pc);
        // The parts are the opcode, the padding, 12 bytes for default, low and high, and three
        // 4-byte offsets; at pc 1 that is 1 + 2 + 12 + 12 = 27.
        EXPECT_EQ(sw->getWriteLength(), static_cast<unsigned long>(1 + (3 - pc) + 12 + 3 * 4))
            << "a switch keeps the padding it was read with";
        EXPECT_EQ(sw->getNumTargets(), 3);
        // A tableswitch stores offsets only, hence 4 bytes an entry; key i is low + i, here 5, 6
        // and 7.
        EXPECT_EQ(sw->getEntrySize(), 4);
        // Without an index getTarget() gives the default target, with one the target of that case.
        EXPECT_EQ(sw->getTarget(), static_cast<unsigned long>(pc + 100));
        for (long i = 0; i < 3; ++i) {
            EXPECT_EQ(sw->getTarget(i), static_cast<unsigned long>(pc + 101 + i));
            EXPECT_EQ(sw->getKey(i), 5 + i);
        }
    }
}

// The switch at pc 1 has 2 padding bytes and only default and npairs behind them, 11 bytes in all,
// so the return is found at 12.
TEST(InstructionParse, LookupSwitchWithZeroPairs) {
    std::vector<uint8_t> code = {0};
    kodex_test::appendLookupSwitch(code, 9, {});
    code.push_back(177);
    ParsedInstructions p(code);
    ASSERT_TRUE(p.parse());
    auto* sw = static_cast<JB_InstructionSwitch*>(p.at(1));
    EXPECT_EQ(sw->getNumTargets(), 0);
    // The entry size, a 4-byte key and a 4-byte offset, does not depend on there being any pairs.
    EXPECT_EQ(sw->getEntrySize(), 8);
    EXPECT_EQ(sw->getTarget(), 10u) << "only the default target";
    EXPECT_EQ(sw->getWriteLength(), 1u + 2u + 8u);
    // The enumeration is empty although a default exists, so code that needs every successor must
    // ask getTarget() as well.
    JB_Enumeration* targets = sw->getTargets();
    EXPECT_FALSE(targets->hasMoreElements());
    EXPECT_EQ(p.at(12)->getOpcode(), OPC_RETURN);
}

// Keys are signed values and are returned as stored, while offsets are added to the switch's pc of
// 2: 2 + 40 = 42, 2 + 50 = 52 and 2 + 30 = 32 for the default.
TEST(InstructionParse, LookupSwitchKeysAndTargets) {
    std::vector<uint8_t> code = {0, 0};
    kodex_test::appendLookupSwitch(code, 30, {{-5, 40}, {1000, 50}});
    ParsedInstructions p(code);
    ASSERT_TRUE(p.parse());
    auto* sw = static_cast<JB_InstructionSwitch*>(p.at(2));
    ASSERT_EQ(sw->getNumTargets(), 2);
    EXPECT_EQ(sw->getKey(0), -5);
    EXPECT_EQ(sw->getKey(1), 1000);
    EXPECT_EQ(sw->getTarget(0), 42u);
    EXPECT_EQ(sw->getTarget(1), 52u);
    EXPECT_EQ(sw->getTarget(), 32u);
}

// The sign in the opcode table decides which accessor may be used, and the other one fails its
// check instead of converting. The same two-byte width reads as -1 in sipush (0xFFFF) and as 40000
// in ldc_w (0x9C40). Operand numbers start at 1.
TEST(InstructionOperands, SignednessIsEnforced) {
    ParsedInstructions p({17, 0xFF, 0xFF, 19, 0x9C, 0x40, 16, 0x80});
    ASSERT_TRUE(p.parse());
    EXPECT_EQ(p.at(0)->getSignedOperand(1), -1);
    EXPECT_TRUE(failsCheck([&] { p.at(0)->getUnsignedOperand(1); }));
    EXPECT_EQ(p.at(3)->getUnsignedOperand(1), 40000u);
    EXPECT_TRUE(failsCheck([&] { p.at(3)->getSignedOperand(1); }));
    EXPECT_EQ(p.at(6)->getSignedOperand(1), -128);
    EXPECT_TRUE(failsCheck([&] { p.at(6)->getSignedOperand(2); })) << "bipush has one operand";
}

// The opcode table counts three operands for 185, but the accessors stop at the second: the last
// byte of invokeinterface has to be zero, so callers get no access to it.
TEST(InstructionOperands, InvokeinterfaceZeroByteIsNotReachable) {
    JB_Instruction ii(185);
    ii.setUnsignedOperand(1, 7);
    ii.setUnsignedOperand(2, 2);
    EXPECT_EQ(ii.getUnsignedOperand(1), 7u);
    EXPECT_EQ(ii.getUnsignedOperand(2), 2u);
    EXPECT_TRUE(failsCheck([&] { ii.getUnsignedOperand(3); }));
}

// Widening stores the same values in wider fields, and narrowing goes back. Index 5 becomes the
// big-endian bytes 0, 5 and the length goes from 2 to 3; the wide prefix is not in that length
// because it is a separate instruction.
TEST(InstructionWidth, SetWideOnCreatedInstructions) {
    JB_Instruction iload(OPC_ILOAD);
    iload.setUnsignedOperand(1, 5);
    iload.setWide(true);
    EXPECT_TRUE(iload.isWide());
    EXPECT_EQ(iload.getWriteLength(), 3u);
    EXPECT_EQ(iload.getUnsignedOperand(1), 5u);
    EXPECT_EQ(iload.getBytes()[1], 0);
    EXPECT_EQ(iload.getBytes()[2], 5);
    iload.setWide(false);
    EXPECT_EQ(iload.getWriteLength(), 2u);
    EXPECT_EQ(iload.getUnsignedOperand(1), 5u);

    JB_Instruction iinc(OPC_IINC);
    iinc.setUnsignedOperand(1, 4);
    iinc.setSignedOperand(2, -3);
    // The two operands widen differently: index 4 is zero-extended, while increment -3 goes from
    // 0xFD to 0xFFFD. Zero-extending it would give 253.
    iinc.setWide(true);
    EXPECT_EQ(iinc.getWriteLength(), 5u);
    EXPECT_EQ(iinc.getUnsignedOperand(1), 4u);
    EXPECT_EQ(iinc.getSignedOperand(2), -3) << "the increment keeps its sign at two bytes";

    JB_Instruction add(96);
    EXPECT_TRUE(failsCheck([&] { add.setWide(true); })) << "iadd cannot be wide";
}

// A parsed iload has just its two bytes in the code it was read from, so there is no room for a
// third; the refusal must leave the length at 2.
TEST(InstructionWidth, SetWideOnParsedInstructionFails) {
    ParsedInstructions p({21, 5});
    ASSERT_TRUE(p.parse());
    EXPECT_TRUE(failsCheck([&] { p.at(0)->setWide(true); }));
    EXPECT_EQ(p.at(0)->getWriteLength(), 2u);
}

// The instructions are the prefix at 0, iload 256 at 1 and sipush 0x1234 at 4. A copy belongs to
// no method, shown by pc -1 and a null code, and writes to bytes of its own.
TEST(InstructionCopy, CopiesAreDetachedAndOwnTheirBytes) {
    ParsedInstructions p({196, 21, 0x01, 0x00, 17, 0x12, 0x34});
    ASSERT_TRUE(p.parse());
    JB_Instruction wideCopy(*p.at(1));
    EXPECT_EQ(wideCopy.getPC(), -1);
    EXPECT_EQ(wideCopy.getCode(), nullptr);
    EXPECT_TRUE(wideCopy.isWide()) << "a copy keeps the width its operands are stored at";
    EXPECT_EQ(wideCopy.getUnsignedOperand(1), 256u);
    JB_Instruction sipush(*p.at(4));
    sipush.setSignedOperand(1, 7);
    EXPECT_EQ(p.at(4)->getSignedOperand(1), 0x1234) << "the copy must not write into the class image";
    EXPECT_EQ(p.bytes[5], 0x12);
}

// Default-constructed instructions share one nop byte. Writing a new opcode into it would change
// all the others, so setOpcode() must first move to an own chunk; the second default instruction
// shows that the shared byte was not touched.
TEST(InstructionOpcode, SetOpcodeKeepsLengthsConsistent) {
    JB_Instruction i;
    EXPECT_EQ(i.getOpcode(), OPC_NOP);
    EXPECT_EQ(i.getWriteLength(), 1u);
    i.setOpcode(OPC_SIPUSH);
    EXPECT_EQ(i.getWriteLength(), 3u);
    EXPECT_TRUE(i.ownsContentChunk()) << "setOpcode takes a chunk of its own instead of the shared nop byte";
    EXPECT_EQ(JB_Instruction().getOpcode(), OPC_NOP) << "the shared nop byte must stay a nop";
    // A switch has no fixed length to size a chunk by, and 202 is reserved.
    EXPECT_TRUE(failsCheck([&] { i.setOpcode(OPC_TABLESWITCH); }));
    EXPECT_TRUE(failsCheck([&] { i.setOpcode(202); }));
    // This is iload 1 followed by a nop at 2; a three-byte sipush at 0 would run over that nop.
    ParsedInstructions p({21, 1, 0});
    ASSERT_TRUE(p.parse());
    EXPECT_TRUE(failsCheck([&] { p.at(0)->setOpcode(OPC_SIPUSH); }))
        << "a parsed instruction cannot change its length inside the class image";
}

TEST(InstructionReserved, FailsInWriteLengthButKeepsItsRow) {
    ParsedInstructions p({0});
    ASSERT_TRUE(p.parse());
    // The parser rejects reserved opcodes, so the byte is changed after parsing. The instruction
    // sees it because it reads from the fixture's buffer, which must therefore not be resized
    // while parsed instructions are in use.
    p.bytes[0] = 230;
    EXPECT_TRUE(failsCheck([&] { p.at(0)->getWriteLength(); }));
    EXPECT_STREQ(p.at(0)->getOpcodeName(), "??");
    EXPECT_EQ(p.at(0)->getType(), IT_RESERVED);
}

// The pc is right-aligned in six columns, and jumps print the relative offset followed by the
// absolute target. The nop at 5 places the switch at 6, where 10 and 20 lead to 16 and 26; the
// goto line ends in a space.
TEST(InstructionPrint, PlainBranchAndSwitch) {
    std::vector<uint8_t> code = {16, 5, 167, 0, 4, 0};
    kodex_test::appendLookupSwitch(code, 10, {{3, 20}});
    ParsedInstructions p(code);
    ASSERT_TRUE(p.parse());
    std::ostringstream plain, branch, sw;
    plain << *p.at(0);
    branch << *p.at(2);
    sw << *p.at(6);
    EXPECT_EQ(plain.str(), "     0 bipush 5");
    EXPECT_EQ(branch.str(), "     2 goto 4 (Target: 6) ");
    EXPECT_EQ(sw.str(),
              "     6 lookupswitch 1\n"
              "                  default :  10 (Target :   16)\n"
              "                        3 :  20 (Target :   26)");
}

}  // namespace

namespace {

// With no recovery point armed a failed check must come back as a registry record and a harmless
// result, never as a read or write outside the instruction's bytes.
TEST(InstructionChecks, UnarmedFailuresReturnSafely) {
    while (HasError()) JB_ClearLastError();
    // A bipush has one operand, so the numbers 5, -1 and 4 are all out of range.
    JB_Instruction i(OPC_BIPUSH);
    EXPECT_EQ(i.getSignedOperand(5), 0);
    EXPECT_EQ(i.getUnsignedOperand(-1), 0u);
    i.setSignedOperand(4, 99);
    EXPECT_EQ(i.getWriteLength(), 2u) << "a refused write leaves the instruction as it was";
    EXPECT_TRUE(HasError());
    while (HasError()) JB_ClearLastError();
    // Low is 0x7F000000 and high 0x7FFFFFFF, which makes 16,777,216 cases, yet the buffer ends
    // right after high.
    std::vector<uint8_t> code = {170, 0, 0, 0, 0, 0, 0, 0, 0x7F, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF};
    ByteCodeIStream in(static_cast<long>(code.size()), reinterpret_cast<char*>(code.data()));
    // The switch is read directly because ParsedInstructions::parse() runs inside failsCheck, and
    // this test needs the failure to return to the caller.
    JB_InstructionSwitch sw;
    JB_Code* holder = static_cast<JB_Code*>(JB_Code::allocate());
    JB_ConstantPool pool;
    holder->setConstantPool(&pool);
    sw.read(in, holder, nullptr);
    EXPECT_EQ(sw.getNumTargets(), 0) << "a count the bytes cannot hold is never used";
    EXPECT_TRUE(HasError());
    while (HasError()) JB_ClearLastError();
    // The code object goes back before the pool it points to leaves scope.
    JB_Code::deallocate(holder);
}

}  // namespace
