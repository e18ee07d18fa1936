// Opcode 186: invokedynamic from version 51 (an invoke of five bytes that ends its basic block), the
// reserved "xxxunusedxxx" below it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JB_ClassInfo.h"
#include "JB_Code.h"
#include "JB_Enumeration.h"
#include "JB_Instruction.h"
#include "JB_MethodInfo.h"
#include "OpcodeInfo.h"
#include "class_file_builder.h"
#include "error_registry.h"

namespace {

// Loops because more than one error may be waiting: it goes on until HasError reports none.
// BelowVersion51ItIsTheReservedOpcode runs it on both sides of its check, so that an error kept
// from earlier cannot satisfy the expectation and its own does not leak into the next round.
void clearRegistry() {
    while (HasError()) JB_ClearLastError();
}

// A class of the version whose static method "run" is code; pool entry 'site' is an InvokeDynamic.
std::vector<char> classWithCode(uint16_t major, const Bytes& code, uint16_t* site) {
    // The site index comes out through the pointer only after the caller has already built its
    // code bytes. Callers that need a true operand therefore pass code with index 0 and patch the
    // finished class afterwards.
    ClassFileBuilder b;
    b.major = major;
    const uint16_t nat = b.nameAndType(b.utf8("get"), b.utf8("()Ljava/lang/Object;"));
    // In a version-50 file the InvokeDynamic entry itself would be refused; use a Methodref there so that
    // only the opcode decides.
    *site = major >= 51 ? b.raw({18, 0, 0, static_cast<uint8_t>(nat >> 8), static_cast<uint8_t>(nat)})
                        : b.methodref(b.cls("p/Other"), nat);
    // 0x0009 is public static, so the method has no receiver to account for.
    b.method(0x0009, "run", "()V", 1, 0, code);
    return b.bytes();
}

// Seven bytes: the opcode, the index with its high byte first, the two zero bytes the instruction
// requires, then pop and return. The pop discards the object that "get" returns, so the stack is
// empty at the return.
Bytes indyThenPop(uint16_t site) {
    return {186, static_cast<uint8_t>(site >> 8), static_cast<uint8_t>(site), 0, 0, 87, 177};
}

// Versions 50 and 51 are the two sides of the boundary. invokestatic is the control: its name is
// asked for in the oldest version and must be the ordinary one.
TEST(Invokedynamic, NameDependsOnTheVersion) {
    EXPECT_STREQ(OpcodeInfo::nameIn(OPC_INVOKEDYNAMIC, 50), "xxxunusedxxx");
    EXPECT_STREQ(OpcodeInfo::nameIn(OPC_INVOKEDYNAMIC, 51), "invokedynamic");
    EXPECT_STREQ(OpcodeInfo::nameIn(OPC_INVOKESTATIC, 45), "invokestatic");
    EXPECT_FALSE(OpcodeInfo::definedIn(OPC_INVOKEDYNAMIC, 45));
    EXPECT_FALSE(OpcodeInfo::definedIn(OPC_INVOKEDYNAMIC, 50));
    EXPECT_TRUE(OpcodeInfo::definedIn(OPC_INVOKEDYNAMIC, 51));
    EXPECT_TRUE(OpcodeInfo::definedIn(OPC_INVOKEDYNAMIC, 69));
    EXPECT_FALSE(OpcodeInfo::definedIn(202, 69)) << "the other reserved rows stay reserved in every version";
}

TEST(Invokedynamic, ReadFromVersion51AsAFiveByteInvokeEndingItsBlock) {
    for (uint16_t major : {51, 52, 61, 69}) {
        SCOPED_TRACE("version " + std::to_string(major));
        uint16_t site = 0;
        const std::vector<char> in = classWithCode(major, indyThenPop(0), &site);
        std::vector<char> fixed(in);
        // Point the instruction at the pool entry now that its index is known.
        const Bytes raw(fixed.begin(), fixed.end());
        // The layout finds the bytes independently of the model under test, so a reading mistake
        // there cannot hide in the patch.
        const ClassFileLayout layout(raw);
        const ClassFileLayout::Method* m = layout.find("run", "()V");
        ASSERT_NE(m, nullptr);
        // Eight bytes precede the instructions in a Code attribute: max_stack (2), max_locals (2)
        // and code_length (4). codeAt is thus the opcode, and codeAt + 1 and + 2 are its index.
        const size_t codeAt = m->codeOffset + 8;
        fixed[codeAt + 1] = static_cast<char>(site >> 8);
        fixed[codeAt + 2] = static_cast<char>(site);

        // The model works on a copy, which leaves fixed untouched as the reference for the final
        // comparison.
        std::vector<char> bytes(fixed);
        JB_ClassInfo model(static_cast<long>(bytes.size()), bytes.data(), false);
        ASSERT_EQ(model.isValid(), 1);
        JB_MethodInfo* run = model.findMethod("run");
        ASSERT_NE(run, nullptr);
        JB_Code* code = run->getCode();
        JB_LinkList::Enumeration* e = code->getInstructionsByType(IT_INVOKE);
        ASSERT_TRUE(e->hasMoreElements());
        const JB_Instruction* indy = static_cast<const JB_Instruction*>(e->nextElement());
        EXPECT_FALSE(e->hasMoreElements());
        EXPECT_EQ(indy->getOpcode(), OPC_INVOKEDYNAMIC);
        EXPECT_STREQ(indy->getOpcodeName(), "invokedynamic");
        EXPECT_EQ(indy->getWriteLength(), 5u);
        // Operand 1 spans both index bytes; operands 2 and 3 are the two zero bytes, one each.
        EXPECT_EQ(indy->getUnsignedOperand(1), site);
        EXPECT_EQ(indy->getUnsignedOperand(2), 0u);
        EXPECT_EQ(indy->getUnsignedOperand(3), 0u);
        // The first block is the invokedynamic alone, the second holds pop and return.
        EXPECT_EQ(code->getBasicBlockList().getCount(), 2u) << "the call ends the first block";

        std::vector<char> out(model.getWriteLength());
        ASSERT_EQ(model.write(out.size(), out.data()), 1);
        EXPECT_EQ(out, fixed);
    }
}

TEST(Invokedynamic, BelowVersion51ItIsTheReservedOpcode) {
    for (uint16_t major : {45, 49, 50}) {
        SCOPED_TRACE("version " + std::to_string(major));
        uint16_t site = 0;
        // The index 3 is never patched to the site, since the opcode alone has to cause the error.
        const std::vector<char> in = classWithCode(major, indyThenPop(3), &site);
        std::vector<char> bytes(in);
        clearRegistry();
        JB_ClassInfo model(static_cast<long>(bytes.size()), bytes.data(), false);
        ASSERT_EQ(model.isValid(), 1) << "method bodies are read on demand";
        JB_Code* code = model.findMethod("run")->getCode();
        // Parsing is forced here because the constructor has not looked at the instructions;
        // without it the registry would have nothing to show.
        code->parseCode();
        EXPECT_TRUE(HasError()) << "the body holds a reserved opcode";
        clearRegistry();
    }
}

TEST(Invokedynamic, InsertedCallsLeaveTheCallSiteWhole) {
    uint16_t site = 0;
    std::vector<char> in = classWithCode(61, indyThenPop(0), &site);
    {
        const ClassFileLayout layout(Bytes(in.begin(), in.end()));
        const size_t codeAt = layout.find("run", "()V")->codeOffset + 8;
        // The low byte suffices while the site is below 256, as indyThenPop(0) left the high byte
        // zero.
        in[codeAt + 2] = static_cast<char>(site);
    }
    std::vector<char> bytes(in);
    JB_ClassInfo model(static_cast<long>(bytes.size()), bytes.data(), false);
    ASSERT_EQ(model.isValid(), 1);
    JB_MethodInfo* run = model.findMethod("run");
    // The 7 becomes the int argument of each inserted call, which is why both descriptors are (I)V
    // and a bipush precedes each invokestatic.
    run->addBefore("p/Rec", "enter", JB_Signature("(I)V"), 7);
    run->addAfter("p/Rec", "leave", JB_Signature("(I)V"), 7);
    // The length has to be asked for after both insertions, since it sizes the buffer for the
    // grown class.
    std::vector<char> out(model.getWriteLength());
    ASSERT_EQ(model.write(out.size(), out.data()), 1);

    // Reading the output back checks the written bytes and not merely the edited model in memory.
    JB_ClassInfo again(static_cast<long>(out.size()), out.data(), false);
    ASSERT_EQ(again.isValid(), 1);
    std::vector<uint8_t> opcodes;
    JB_Enumeration* e = again.findMethod("run")->getInstructions();
    const JB_Instruction* indy = nullptr;
    while (e->hasMoreElements()) {
        const JB_Instruction* i = static_cast<const JB_Instruction*>(e->nextElement());
        opcodes.push_back(i->getOpcode());
        if (i->getOpcode() == OPC_INVOKEDYNAMIC) indy = i;
    }
    // bipush 7, invokestatic enter, invokedynamic, pop, bipush 7, invokestatic leave, return
    EXPECT_EQ(opcodes, (std::vector<uint8_t>{16, 184, 186, 87, 16, 184, 177}));
    ASSERT_NE(indy, nullptr);
    // The inserted bipush takes 2 bytes and the invokestatic 3, so the original first instruction
    // moves from 0 to 5.
    EXPECT_EQ(indy->getPC(), 5);
    EXPECT_EQ(indy->getUnsignedOperand(1), site) << "the call site still names its pool entry";
    EXPECT_EQ(again.getConstantPool()[site].getTag(), CONSTANT_InvokeDynamic);
}

}  // namespace
