// Basic blocks: leaders from branches, switches, handlers, calls and returns, and the block listing.
#include <gtest/gtest.h>

#include <sstream>

#include "JB_BasicBlock.h"
#include "code_fixture.h"

namespace {

using kodex_test::LoadedClass;
using kodex_test::MethodSpec;

// Copies the pcs out block by block as plain numbers, so a result can be compared with one taken
// after a later edit of the same code.
std::vector<std::vector<long>> blockPCs(JB_Code& code) {
    std::vector<std::vector<long>> out;
    for (JB_LinkList::Node* b = code.getBasicBlockList().getFirstNode(); b;
         b = static_cast<JB_LinkList::Node*>(b->next)) {
        std::vector<long> pcs;
        const JB_BasicBlock* block = static_cast<const JB_BasicBlock*>(b->data);
        for (JB_LinkList::Node* n = block->instr.getFirstNode(); n;
             n = static_cast<JB_LinkList::Node*>(n->next))
            pcs.push_back(static_cast<JB_Instruction*>(n->data)->getPC());
        out.push_back(pcs);
    }
    return out;
}

TEST(BasicBlocks, Splits) {
    struct Case {
        const char* what;
        std::vector<uint8_t> code;
        std::vector<kodex_test::ExceptionEntry> handlers;
        std::vector<std::vector<long>> blocks;
    };
    // The expected lists hold the pcs of instruction starts, so operand bytes leave gaps. In the
    // second case ifeq at 1 jumps by 5 to 6 and falls through to 4, which gives blocks at 0, 4 and
    // 6. In the handler case the range from 1 to 3 splits nothing; only its handler at 4 starts a
    // block.
    const std::vector<Case> cases = {
        {"straight line", {26, 4, 96, 172}, {}, {{0, 1, 2, 3}}},
        {"the six-instruction example", {26, 153, 0, 5, 4, 172, 3, 172}, {}, {{0, 1}, {4, 5}, {6, 7}}},
        {"a call ends a block", {3, 184, 0, 1, 87, 177}, {}, {{0, 1}, {4, 5}}},
        {"a handler starts a block, a protected range does not",
         {0, 0, 0, 177, 87, 177},
         {{1, 3, 4, 0}},
         {{0, 1, 2, 3}, {4, 5}}},
        {"a switch ends a block and marks its targets",
         [] {
             std::vector<uint8_t> v = {26};
             // The switch is 19 bytes long: the opcode, 2 padding bytes up to pc 4, default and
             // pair count of 4 bytes each, and one pair of 8. Offsets count from the switch's own
             // pc, so 19 leads to 20 and 21 leads to 22.
             kodex_test::appendLookupSwitch(v, 19, {{7, 21}});  // at 1, 19 bytes: default 20, case 22
             v.insert(v.end(), {3, 172, 4, 172});
             return v;
         }(),
         {},
         {{0, 1}, {20, 21}, {22, 23}}},
    };
    for (const Case& c : cases) {
        MethodSpec m;
        m.code = c.code;
        m.exceptions = c.handlers;
        LoadedClass l(kodex_test::oneMethodClass(m));
        ASSERT_NE(l.code, nullptr) << c.what;
        EXPECT_EQ(blockPCs(*l.code), c.blocks) << c.what;
    }
}

TEST(BasicBlocks, TargetBeyondTheCodeFails) {
    MethodSpec big;
    big.code.assign(200, 0);
    big.code.push_back(172);
    LoadedClass first(kodex_test::oneMethodClass(big));
    first.code->parseBasicBlocks();  // the shared leader set is now larger than the next code
    MethodSpec m;
    // The goto at 0 leads to pc 9, past these 4 bytes but well within the 201 of the first method.
    // A check against the size of the shared set, not this code's length, would let it pass.
    m.code = {167, 0, 9, 177};
    LoadedClass l(kodex_test::oneMethodClass(m));
    EXPECT_TRUE(kodex_test::failsCheck([&] { l.code->parseBasicBlocks(); }));
}

TEST(BasicBlocks, InsertionsDoNotChangeBlocks) {
    MethodSpec m;
    m.code = {26, 153, 0, 5, 4, 172, 3, 172};
    LoadedClass l(kodex_test::oneMethodClass(m));
    auto before = blockPCs(*l.code);
    // The cast gives the argument the type void*, which a bare nullptr does not have, so the
    // overload is chosen by that type.
    l.code->addBefore("R", "in", JB_Signature("()V"), static_cast<void*>(nullptr));
    EXPECT_EQ(blockPCs(*l.code), before);
}

TEST(BasicBlocks, ListingPrintsTheFirstLineOfEveryBlock) {
    MethodSpec m;
    m.code = {26, 153, 0, 5, 4, 172, 3, 172};
    m.withLineTable = true;
    m.lines = {{0, 7}};
    LoadedClass l(kodex_test::oneMethodClass(m));
    const JB_LinkList& blocks = l.code->getBasicBlockList();
    std::ostringstream second;
    second << *static_cast<const JB_BasicBlock*>(
        static_cast<JB_LinkList::Node*>(blocks.getFirstNode()->next)->data);
    EXPECT_EQ(second.str(),
              "================ BasicBlock Start ========================\n"
              "\t     7     4 iconst_1\n"
              "\t      5 ireturn\n"
              "================= BasicBlock End =========================\n");
}

}  // namespace
