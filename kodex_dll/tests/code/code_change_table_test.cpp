// The change table: entries, new positions of inserted code, the three mappings and their limit.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CodeChangeTable.h"
#include "JB_Instruction.h"
#include "error_registry.h"
#include "instruction_fixture.h"
#include "recovery_point.h"

namespace {

// Instructions standing in for parsed ones: created, then placed at their old pcs.
class CodeFixture {
  public:
    // The pc is set by hand and the list keeps call order, so instructions must be added in
    // ascending pc order. The fixture owns the instruction through parsed, while the list holds
    // the plain pointer.
    JB_Instruction* add(OpcodeType op, long pc) {
        JB_Instruction* i = new JB_Instruction(op);
        i->setPC(static_cast<unsigned long>(pc));
        own(i);
        return i;
    }
    // The target is an absolute old pc, not the relative offset that stands in the bytecode.
    JB_InstructionBranch* addBranch(OpcodeType op, long pc, unsigned long target) {
        JB_InstructionBranch* b = new JB_InstructionBranch();
        b->setOpcode(op);
        b->setPC(static_cast<unsigned long>(pc));
        b->setTarget(target);
        own(b);
        return b;
    }
    // An inserted copy, appended to a before-list (or put at the head of an after-list).
    JB_Instruction* insertBefore(JB_Instruction* at, OpcodeType op) {
        // Owned by the fixture's inserted vector; the before-list receives a plain pointer. No pc
        // is set, because building the table assigns it.
        JB_Instruction* i = new JB_Instruction(op);
        inserted.emplace_back(i);
        at->getBeforeList().append(i);
        return i;
    }
    JB_Instruction* insertAfter(JB_Instruction* at, OpcodeType op) {
        JB_Instruction* i = new JB_Instruction(op);
        inserted.emplace_back(i);
        // Prepending means that of two calls for the same instruction, the later one comes first
        // in the code.
        at->getAfterList().prepend(i);
        return i;
    }
    JB_LinkList list;
    std::vector<std::unique_ptr<JB_Instruction>> parsed;
    std::vector<std::unique_ptr<JB_Instruction>> inserted;

  private:
    void own(JB_Instruction* i) {
        parsed.emplace_back(i);
        list.append(i);
    }
};

// Old code of the worked example: 0 iload_0, 1 ifeq 6, 4 iconst_1, 5 ireturn, 6 iconst_0, 7 ireturn;
// a 3-byte invokestatic goes before offset 0 and before each return.
struct WorkedExample {
    CodeFixture f;
    JB_Instruction *iload, *iconst1, *ret1, *iconst0, *ret2;
    JB_InstructionBranch* ifeq;
    JB_Instruction *callEntry, *callRet1, *callRet2;
    // The insertions must all be in place before a CodeChangeTable is built from the list, because
    // its constructor computes the entries and positions.
    WorkedExample() {
        iload = f.add(26, 0);
        ifeq = f.addBranch(153, 1, 6);
        iconst1 = f.add(4, 4);
        ret1 = f.add(172, 5);
        iconst0 = f.add(3, 6);
        ret2 = f.add(172, 7);
        callEntry = f.insertBefore(iload, OPC_INVOKESTATIC);
        callRet1 = f.insertBefore(ret1, OPC_INVOKESTATIC);
        callRet2 = f.insertBefore(ret2, OPC_INVOKESTATIC);
    }
};

TEST(CodeChangeTable, WorkedExampleEntriesAndPositions) {
    WorkedExample w;
    // 8 is the old code length: the last ireturn is one byte at offset 7.
    CodeChangeTable table(w.f.list, 8);
    ASSERT_EQ(table.getNumEntries(), 3);
    struct Expected {
        uint32_t offset;
        int32_t delta;
    };
    // Deltas are running sums, not the size of one insertion: each call adds 3 bytes, giving 3, 6
    // and 9. An entry holds from its offset up to the next one, so old 4 moves by 3 and old 5 by
    // 6.
    const Expected expected[] = {{0, 3}, {5, 6}, {7, 9}};
    for (long i = 0; i < 3; ++i) {
        EXPECT_EQ(table.getEntry(i).offset, expected[i].offset) << "entry " << i;
        EXPECT_EQ(table.getEntry(i).delta, expected[i].delta) << "entry " << i;
        EXPECT_FALSE(table.getEntry(i).isPadding);
    }
    EXPECT_EQ(table.getTotal(), 9);
    // Inserted code receives its final positions while the table is built.
    EXPECT_EQ(w.callEntry->getPC(), 0);
    // Inserted code starts at its change point plus the delta in force before it: 5 + 3 = 8 here,
    // and 7 + 6 = 13 for the next call.
    EXPECT_EQ(w.callRet1->getPC(), 8);
    EXPECT_EQ(w.callRet2->getPC(), 13);
}

TEST(CodeChangeTable, WorkedExampleMappings) {
    WorkedExample w;
    CodeChangeTable table(w.f.list, 8);
    struct Case {
        unsigned long old;
        unsigned long position;
        unsigned long target;
        unsigned long range;
    };
    // New code: 0 call, 3 iload_0, 4 ifeq, 7 iconst_1, 8 call, 11 ireturn, 12 iconst_0, 13 call, 16 ireturn.
    const Case cases[] = {
        {0, 3, 3, 0},  // offset 0: a jump back to the start skips the entry call
        {1, 4, 4, 4},    {4, 7, 7, 7},    {5, 11, 8, 8},  // a jump to the return runs the inserted call first
        {6, 12, 12, 12}, {7, 16, 13, 13},
    };
    // The three mappings differ at change points. For old 5 the instruction itself moves to 5 + 6
    // = 11, while jumps and range bounds go to 8, where the inserted call starts. Old 6 has no
    // insertion, so all three give 12. At offset 0 a range bound stays 0, so a protected range
    // that begins there also covers the entry call.
    for (const Case& c : cases) {
        EXPECT_EQ(table.getNewOffset(c.old), c.position) << "position of old " << c.old;
        EXPECT_EQ(table.mapTarget(c.old), c.target) << "target of old " << c.old;
        EXPECT_EQ(table.mapRange(c.old), c.range) << "range of old " << c.old;
    }
    long relative = 0;
    // The distance was 6 - 1 = 5 in the old code. It grows by 3 because the call before the first
    // return lies between the branch and its target: 12 - 4 = 8.
    ASSERT_TRUE(w.ifeq->newRelativeOffset(table, &relative));
    EXPECT_EQ(relative, 8) << "ifeq moves to 4 and its target to 12";
    w.ifeq->adjustOffset(table);
    EXPECT_EQ(w.ifeq->getSignedOperand(1), 8);
    EXPECT_EQ(w.ifeq->getTarget(), 6u) << "the old target is never rewritten";
}

TEST(CodeChangeTable, FindGivesEntryAtOrBelow) {
    WorkedExample w;
    CodeChangeTable table(w.f.list, 8);
    struct Case {
        unsigned long offset;
        long index;
    };
    // Offsets between entries belong to the entry before them, so 1 and 4 give entry 0. An offset
    // beyond the code, such as 100, gives the last entry.
    const Case cases[] = {{0, 0}, {1, 0}, {4, 0}, {5, 1}, {6, 1}, {7, 2}, {100, 2}};
    for (const Case& c : cases) EXPECT_EQ(table.find(c.offset), c.index) << "offset " << c.offset;
}

TEST(CodeChangeTable, NoInsertionsNoSwitchIsIdentity) {
    CodeFixture f;
    f.add(26, 0);
    f.addBranch(153, 1, 0);
    f.add(172, 4);
    CodeChangeTable table(f.list, 5);
    EXPECT_EQ(table.getNumEntries(), 0);
    EXPECT_EQ(table.getTotal(), 0);
    for (unsigned long x = 0; x < 5; ++x) {
        // With no entry at or below the offset, find() gives -1, and the mappings must treat that
        // as a delta of 0. The loop also covers 2 and 3, which lie inside the branch instruction.
        EXPECT_EQ(table.find(x), -1);
        EXPECT_EQ(table.getNewOffset(x), x);
        EXPECT_EQ(table.mapTarget(x), x);
        EXPECT_EQ(table.mapRange(x), x);
    }
}

TEST(CodeChangeTable, AfterLastInstructionGivesEntryAtCodeLength) {
    CodeFixture f;
    f.add(3, 0);
    JB_Instruction* last = f.add(172, 1);
    // Opcode 0 is a one-byte nop. Its change point is the offset after the last instruction, which
    // equals the old code length of 2.
    JB_Instruction* tail = f.insertAfter(last, 0);
    CodeChangeTable table(f.list, 2);
    ASSERT_EQ(table.getNumEntries(), 1);
    EXPECT_EQ(table.getEntry(0).offset, 2u);
    EXPECT_EQ(table.getEntry(0).delta, 1);
    EXPECT_EQ(tail->getPC(), 2);
}

TEST(CodeChangeTable, AfterListComesBeforeNextBeforeListAtOneChangePoint) {
    CodeFixture f;
    JB_Instruction* first = f.add(3, 0);
    JB_Instruction* second = f.add(172, 1);
    JB_Instruction* after = f.insertAfter(first, OPC_INVOKESTATIC);
    JB_Instruction* before = f.insertBefore(second, OPC_BIPUSH);
    CodeChangeTable table(f.list, 2);
    ASSERT_EQ(table.getNumEntries(), 1) << "code after one and before the next share a change point";
    // The 3-byte invokestatic takes 1 to 3 and the 2-byte bipush 4 to 5, so the second instruction
    // lands on 6. One entry carries the sum of both, 5.
    EXPECT_EQ(after->getPC(), 1);
    EXPECT_EQ(before->getPC(), 4);
    EXPECT_EQ(table.getNewOffset(1), 6u);
    EXPECT_EQ(table.mapTarget(1), 1u) << "a jump to the second instruction runs both insertions";
}

// Switch padding follows the switch's new position; the padding entry sits on the first padding byte.
TEST(CodeChangeTable, SwitchPaddingEntries) {
    struct Case {
        long switchPC;
        int inserted;
        int32_t paddingDelta;
        int newPadding;
    };
    const Case cases[] = {
        {8, 3, 0, 0},   // the padding example: 3 padding bytes become 0
        {8, 4, 4, 3},   // a multiple of 4 keeps the padding and the delta before it
        {8, 0, 0, 3},   // nothing inserted: still an entry, with delta 0
        {9, 1, 0, 1},   // 2 padding bytes become 1
        {11, 1, 4, 3},  // no padding becomes 3
    };
    // The delta at the padding entry is the inserted bytes plus the change in padding. A switch at
    // 8 has padding at 9 to 11 and operands at 12. Three inserted bytes move it to 11, where it
    // needs none: 3 + (0 - 3) = 0, and the operands stay at 12. For a switch at 11 one inserted
    // byte adds padding: 1 + 3 = 4.
    for (const Case& c : cases) {
        std::vector<uint8_t> code(static_cast<size_t>(c.switchPC), 0);  // nops
        kodex_test::appendTableSwitch(code, 0, 0, {4, 4});
        code.push_back(177);
        kodex_test::ParsedInstructions p(code);
        ASSERT_TRUE(p.parse());
        std::vector<std::unique_ptr<JB_Instruction>> inserted;
        // The nops go before the first instruction and are one byte each, so the switch moves by
        // exactly this number.
        for (int i = 0; i < c.inserted; ++i) {
            inserted.emplace_back(new JB_Instruction(OPC_NOP));
            p.at(0)->getBeforeList().append(inserted.back().get());
        }
        CodeChangeTable table(p.list, code.size());
        long paddingEntry = table.find(static_cast<unsigned long>(c.switchPC + 1));
        ASSERT_GE(paddingEntry, 0);
        const CodeChangeTable::Entry& e = table.getEntry(paddingEntry);
        EXPECT_TRUE(e.isPadding) << "switch at " << c.switchPC;
        EXPECT_EQ(e.offset, static_cast<uint32_t>(c.switchPC + 1));
        EXPECT_EQ(e.delta, c.paddingDelta)
            << "switch at " << c.switchPC << " after " << c.inserted << " bytes";
        unsigned long newFirst = table.getNewOffset(static_cast<unsigned long>(c.switchPC)) + 1;
        // 3 - pc % 4 is the old padding size: 3 for a switch at 8, 2 at 9 and 0 at 11. The sum is
        // therefore the old offset of the default operand, and its distance from the byte after
        // the moved opcode is the new padding.
        unsigned long newDefault =
            table.getNewOffset(static_cast<unsigned long>(c.switchPC + 1 + (3 - c.switchPC % 4)));
        EXPECT_EQ(newDefault - newFirst, static_cast<unsigned long>(c.newPadding));
        EXPECT_EQ(newDefault % 4, 0u) << "the operands of a switch start at a multiple of 4";
    }
}

TEST(CodeChangeTable, GrowthPast65535IsRefused) {
    CodeFixture f;
    JB_Instruction* first = f.add(0, 0);
    f.add(172, 65533);
    f.insertBefore(first, OPC_INVOKESTATIC);
    // Building the table is expected to succeed here; the limit is checked when an offset is
    // mapped. With a delta of 3, old 65532 becomes 65535 and still fits, while 65533 would become
    // 65536.
    CodeChangeTable table(f.list, 65534);
    EXPECT_EQ(table.getNewOffset(65532), 65535u);
    EXPECT_EQ(kodex_test::failedCondition([&] { table.getNewOffset(65533); }), "retval <= USHRT_MAX")
        << "an offset past 65535 must fail the check, not wrap";
}

}  // namespace
