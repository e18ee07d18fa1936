// Building the change table from the instructions' before- and after-lists, and the three mappings.
#include "CodeChangeTable.h"

#include <algorithm>
#include <climits>

#include "JB_Code.h"
#include "JB_Instruction.h"
#include "kodex_class_registry.h"
#include "recovery_point.h"

// Maps offsets in a method's old bytecode to offsets after its edits. compileChanges walks the
// instructions once, in order, and appends an entry where code is inserted or a switch or widened
// branch stands; the running total of added bytes becomes the entry's delta. The mappings let find
// pick the entry that governs an offset and add its delta. Entries point into the instruction
// list, so that list must outlive the table.
KODEX_CLASS_LIFECYCLE(CodeChangeTable, CodeChangeTable);

kodex::PerThread<JB_LinkList*> CodeChangeTable::empty KODEX_THREAD_SLOT;

void CodeChangeTable::class_init() {
    empty = new JB_LinkList();
}

void CodeChangeTable::class_fini() {
    delete empty;
    empty = nullptr;
}

CodeChangeTable::CodeChangeTable(const JB_Code& code)
    : total(0), instructions(&code.getInstructionList()), codeLength(code.getCodeLength()) {
    compileChanges();
}

CodeChangeTable::CodeChangeTable(const JB_LinkList& instrs, unsigned long length)
    : total(0), instructions(&instrs), codeLength(length) {
    compileChanges();
}

CodeChangeTable::~CodeChangeTable() = default;

// offsets repeats the entries' offsets in the same order, for find. The returned reference holds
// until the next append, which may move the entries.
CodeChangeTable::Entry& CodeChangeTable::append(uint32_t offset) {
    offsets.push_back(offset);
    entries.push_back(Entry{offset, 0, false, empty, empty, nullptr});
    return entries.back();
}

// Most edited methods have a few change points: room for them at once spares the vectors' first growths.
const size_t kFirstEntries = 16;

void CodeChangeTable::compileChanges() {
    entries.clear();
    offsets.clear();
    entries.reserve(kFirstEntries);
    offsets.reserve(kFirstEntries);
    total = 0;
    const JB_LinkList* previousAfter = empty;
    for (JB_LinkList::Node* n = instructions->getFirstNode(); n != nullptr;
         n = static_cast<JB_LinkList::Node*>(n->next)) {
        const JB_Instruction* instr = static_cast<const JB_Instruction*>(n->data);
        unsigned long pc = static_cast<unsigned long>(instr->getPC());
        // Code after the previous instruction and code before this one land at the same old
        // offset, so they share an entry.
        if (!previousAfter->isEmpty() || !instr->getBeforeList().isEmpty())
            addEntry(pc, *previousAfter, instr->getBeforeList());
        previousAfter = &instr->getAfterList();
        if (instr->isSwitch()) {
            // The operands of a switch start at a multiple of 4: its padding follows its new position.
            unsigned long first = pc + 1;
            // With pc 10 and total 2, the byte after the opcode moves from 11 to 13, the padding
            // goes from 1 to 3 and total becomes 4: old offset 12 maps to 16.
            unsigned int oldPadding = (4 - (first & 3)) & 3;
            unsigned int newPadding = (4 - ((first + static_cast<unsigned long>(total)) & 3)) & 3;
            total += static_cast<int32_t>(newPadding) - static_cast<int32_t>(oldPadding);
            Entry& e = append(static_cast<uint32_t>(first));
            e.delta = total;
            e.isPadding = true;
        } else if (instr->isBranch() && static_cast<const JB_InstructionBranch*>(instr)->isWidened()) {
            total += instr->getType() == IT_GOTO ? GOTO_WIDENING : CONDITIONAL_WIDENING;
            // One byte past the opcode, so the branch itself keeps its place and what follows
            // shifts.
            Entry& e = append(static_cast<uint32_t>(pc + 1));
            e.delta = total;
            e.widened = static_cast<const JB_InstructionBranch*>(instr);
        }
    }
    if (!previousAfter->isEmpty()) addEntry(codeLength, *previousAfter, *empty);
}

void CodeChangeTable::addEntry(unsigned long offset, const JB_LinkList& afterList,
                               const JB_LinkList& beforeList) {
    Entry& e = append(static_cast<uint32_t>(offset));
    e.afterList = &afterList;
    e.beforeList = &beforeList;
    const JB_LinkList* lists[2] = {&afterList, &beforeList};
    for (const JB_LinkList* list : lists) {
        for (JB_LinkList::Node* n = list->getFirstNode(); n != nullptr;
             n = static_cast<JB_LinkList::Node*>(n->next)) {
            JB_Instruction* instr = static_cast<JB_Instruction*>(n->data);
            // At offset 5 with total 2, inserted instructions of 3 and 1 bytes get positions 7 and
            // 10, and the entry's delta becomes 6.
            instr->setPC(offset + static_cast<unsigned long>(total));
            total += static_cast<int32_t>(instr->getWriteLength());
        }
    }
    e.delta = total;
}

// Binary search over the flat offsets: the last entry at or below offset.
long CodeChangeTable::find(unsigned long offset) const {
    if (offsets.empty() || offset < offsets.front()) return -1;
    const uint32_t key = offset > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(offset);
    return static_cast<long>(std::upper_bound(offsets.begin(), offsets.end(), key) - offsets.begin()) - 1;
}

unsigned long CodeChangeTable::getNewOffset(unsigned long offset) const {
    long i = find(offset);
    long retval = static_cast<long>(offset) + (i < 0 ? 0 : getEntry(i).delta);
    JB_CHECK(retval <= USHRT_MAX);
    return static_cast<unsigned long>(retval);
}

// A jump lands on the code inserted before its target: with 3 bytes inserted at 5, offset 5 maps
// to 5 here but to 8 in getNewOffset. Offset 0 maps past code inserted there, so a jump back to
// the start does not repeat it.
unsigned long CodeChangeTable::mapTarget(unsigned long offset) const {
    if (offset == 0) return getNewOffset(0);
    return getNewOffset(offset - 1) + 1;
}

// Differs from mapTarget at 0: a range that starts there also covers code inserted there.
unsigned long CodeChangeTable::mapRange(unsigned long offset) const {
    if (offset == 0) return 0;
    return getNewOffset(offset - 1) + 1;
}
