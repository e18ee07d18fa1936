/*
 * Walks the parsed instructions once to collect handler starts, returns, jump targets and the
 * jumps back to offset 0, then decides whether code can sit after the first instruction, and
 * finally reads the line starts. Jump and handler offsets are matched against each instruction's
 * getPC, so the code must still have the offsets it was parsed with.
 */
#include "method_shape.h"

#include <algorithm>
#include <set>

#include "JB_Code.h"
#include "JB_ExceptionTable.h"
#include "JB_Instruction.h"
#include "JB_LinkList.h"

namespace zvclient {

namespace {

constexpr unsigned kGoto = 167, kGotoW = 200, kJsr = 168, kJsrW = 201, kAthrow = 191, kRet = 169;

// The next node is read after f returns, so f must not remove the node it is given.
template <typename F>
void forEach(const JB_LinkList& list, F f) {
    for (JB_LinkList::Node* n = list.getFirstNode(); n != nullptr;
         n = static_cast<JB_LinkList::Node*>(n->next))
        f(static_cast<JB_Instruction*>(n->data));
}

// IT_WIDE is included because wide can prefix ret; for other wide instructions the answer is
// merely cautious and gives up the place after them.
bool transfersControl(const JB_Instruction* i) {
    JB_InstructionType type = i->getType();
    unsigned op = i->getOpcode();
    return type == IT_IF || type == IT_GOTO || type == IT_SWITCH || type == IT_RETURN || type == IT_RET ||
           type == IT_WIDE || op == kAthrow || op == kRet || op == kJsr || op == kJsrW;
}

}  // namespace

MethodShape shapeOf(JB_Code& code) {
    MethodShape shape;
    const JB_LinkList& instructions = code.getInstructionList();
    shape.first = static_cast<JB_Instruction*>(instructions.getHead());
    if (shape.first == nullptr) return shape;

    // A set, because several exception table entries can share one handler, which must then be
    // listed once.
    std::set<long> handlerPcs;
    for (JB_LinkList::Node* n = code.getExceptionTable().getEntries().getFirstNode(); n != nullptr;
         n = static_cast<JB_LinkList::Node*>(n->next))
        handlerPcs.insert(static_cast<JB_ExceptionTable::Entry*>(n->data)->oldHandlerPC);
    std::set<long> targets;  // every old offset something jumps to
    JB_Instruction* second = nullptr;
    bool atFirst = true;
    forEach(instructions, [&](JB_Instruction* i) {
        // On the first instruction atFirst is still true, so second is filled on the following one
        // and stays null in a one-instruction body.
        if (!atFirst && second == nullptr) second = i;
        atFirst = false;
        if (handlerPcs.count(i->getPC()) != 0) shape.handlerStarts.push_back(i);
        if (i->getType() == IT_RETURN) shape.returns.push_back(i);
        if (i->isSwitch()) {
            auto* s = static_cast<JB_InstructionSwitch*>(i);
            targets.insert(static_cast<long>(s->getTarget()));
            for (long k = 0; k < s->getNumTargets(); ++k) {
                targets.insert(static_cast<long>(s->getTarget(k)));
                if (s->getTarget(k) == 0) shape.otherJumpsToFirst = true;
            }
            if (s->getTarget() == 0) shape.otherJumpsToFirst = true;
        } else if (i->isBranch()) {
            auto* b = static_cast<JB_InstructionBranch*>(i);
            targets.insert(static_cast<long>(b->getTarget()));
            // This leaves the lambda for this instruction only; the walk goes on with the next.
            if (b->getTarget() != 0) return;
            unsigned op = i->getOpcode();
            if (op == kGoto || op == kGotoW)
                shape.gotosToFirst.push_back(i);
            else
                shape.otherJumpsToFirst = true;
        }
    });
    shape.jumpsToFirst = !shape.gotosToFirst.empty() || shape.otherJumpsToFirst;
    // If the second instruction is at offset 1, a loop back to 1 puts 1 in targets and makes this
    // false, since that pass would miss code placed after the first. A loop back to 0 alone leaves
    // it true.
    shape.firstCarriesCodeAfter = !transfersControl(shape.first) && second != nullptr &&
                                  targets.count(second->getPC()) == 0 &&
                                  handlerPcs.count(second->getPC()) == 0;

    forEach(code.getLineStarts(), [&](JB_Instruction* i) {
        int32_t line = i->getLineNumber();
        if (line <= 0) return;  // no source line to give it
        shape.lineStarts.push_back({i, line});
        shape.firstLine = shape.firstLine == 0 ? line : std::min(shape.firstLine, line);
        shape.lastLine = std::max(shape.lastLine, line);
    });
    return shape;
}

}  // namespace zvclient
