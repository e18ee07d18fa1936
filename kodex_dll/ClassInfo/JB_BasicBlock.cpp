// Leader marking over the old code offsets and the split into blocks.
#include "JB_BasicBlock.h"

#include <iomanip>

#include "JB_BitSet.h"
#include "JB_ExceptionTable.h"
#include "JB_Instruction.h"
#include "kodex_class_registry.h"
#include "recovery_point.h"

KODEX_DEFINE_HEAP(JB_BasicBlock)
KODEX_CLASS_LIFECYCLE(JB_BasicBlock, JB_BasicBlock);

void JB_BasicBlock::class_init() {
    fsHeap = new FixedSizeHeap(sizeof(JB_BasicBlock), HEAP_CAPACITY, HEAP_INCREMENT);
}

void JB_BasicBlock::class_fini() {
    delete fsHeap;
    fsHeap = nullptr;
}

namespace {
// Marks an offset. The shared set keeps the size of the largest code seen so far, so a target past this
// code's end is refused against the code length, not against the set's size.
void mark(JB_BitSet& bits, unsigned long offset, unsigned long codeLength) {
    // An offset equal to codeLength is allowed, because the last instruction's next offset is
    // exactly that. With 10 bytes of code, 0 to 10 can be marked and 11 is refused.
    if (offset > codeLength || offset >= bits.getSize()) {
        JB_CHECK(offset <= codeLength && offset < bits.getSize());
        return;
    }
    bits.set(static_cast<uint32_t>(offset));
}

// Calls end a block too, so the instruction after an invoke starts a new one. Branches and
// switches are handled separately in split.
bool endsBlock(JB_InstructionType t) {
    return t == IT_RET || t == IT_THROW || t == IT_RETURN || t == IT_INVOKE;
}
}  // namespace

// Works in two passes: the first marks the offsets where blocks start, the second cuts the
// instruction list at those marks. In 12 bytes of code with a three-byte goto at 3 aimed at 10 and
// a return at 11, the marks are 0, 6, 10 and 12, giving blocks at 0, 6 and 10. Blocks hold the
// same instruction pointers, not copies, and the caller gives the blocks back through releaseAll.
void JB_BasicBlock::split(const JB_LinkList& instructions, const JB_ExceptionTable& exceptions,
                          unsigned long codeLength, JB_BitSet& bits, JB_LinkList& blocks) {
    bits.setSize(static_cast<uint32_t>(codeLength + 1));
    // The set is shared between calls, so marks from earlier code must go before new ones are
    // made.
    bits.clear();
    bits.set(0);
    for (JB_LinkList::Node* n = instructions.getFirstNode(); n != nullptr;
         n = static_cast<JB_LinkList::Node*>(n->next)) {
        const JB_Instruction* i = static_cast<const JB_Instruction*>(n->data);
        JB_InstructionType t = i->getType();
        unsigned long next = static_cast<unsigned long>(i->getNextPC());
        if (i->isSwitch()) {
            const JB_InstructionSwitch* s = static_cast<const JB_InstructionSwitch*>(i);
            mark(bits, next, codeLength);
            mark(bits, s->getTarget(), codeLength);
            for (long k = 0; k < s->getNumTargets(); ++k) mark(bits, s->getTarget(k), codeLength);
        } else if (i->isBranch()) {
            mark(bits, next, codeLength);
            mark(bits, static_cast<const JB_InstructionBranch*>(i)->getTarget(), codeLength);
        } else if (endsBlock(t)) {
            mark(bits, next, codeLength);
        }
    }
    // Handlers are entered without a branch instruction, so their starts come from the table.
    // Range starts and ends aren't marked, so a block may straddle the edge of a protected range.
    for (JB_LinkList::Node* n = exceptions.getEntries().getFirstNode(); n != nullptr;
         n = static_cast<JB_LinkList::Node*>(n->next))
        mark(bits, static_cast<const JB_ExceptionTable::Entry*>(n->data)->oldHandlerPC, codeLength);

    JB_BasicBlock* current = nullptr;
    for (JB_LinkList::Node* n = instructions.getFirstNode(); n != nullptr;
         n = static_cast<JB_LinkList::Node*>(n->next)) {
        JB_Instruction* i = static_cast<JB_Instruction*>(n->data);
        unsigned long pc = static_cast<unsigned long>(i->getPC());
        JB_CHECK(pc < bits.getSize());
        // The null test opens a block for the first instruction even if its own offset isn't
        // marked.
        if (current == nullptr || (pc < bits.getSize() && bits.get(static_cast<uint32_t>(pc)))) {
            current = new JB_BasicBlock();
            blocks.append(current);
        }
        current->instr.append(i);
    }
}

void JB_BasicBlock::releaseAll(JB_LinkList& blocks) {
    while (!blocks.isEmpty()) delete static_cast<JB_BasicBlock*>(blocks.removeHead());
}

std::ostream& operator<<(std::ostream& os, const JB_BasicBlock& b) {
    os << "================ BasicBlock Start ========================\n";
    bool first = true;
    unsigned short last = 0;
    for (JB_LinkList::Node* n = b.instr.getFirstNode(); n != nullptr;
         n = static_cast<JB_LinkList::Node*>(n->next)) {
        const JB_Instruction* i = static_cast<const JB_Instruction*>(n->data);
        os << '\t';
        if (first || i->getLineNumber() != last)
            os << std::setw(6) << i->getLineNumber();
        else
            os << ' ';
        first = false;
        last = i->getLineNumber();
        os << *i << '\n';
    }
    os << "================= BasicBlock End =========================\n";
    return os;
}
