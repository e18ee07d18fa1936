// Stack-map frames through rebuilt bodies: target mapping of frame offsets, recomputed deltas, widened
// compact frames, uninitialized offsets through the position mapping, switch padding, malformed tables.
#include <gtest/gtest.h>

#include "offset_attributes_fixture.h"

namespace {

using namespace kodex_test;

// Checks the StackMapTable bytes that come out of a loaded class after its method body is edited
// and written again. Frames are stored as deltas: the first frame sits at its own delta, each
// later one at the previous offset + delta + 1, so inserted code changes the deltas that span it.
// The expected bytes are worked out by hand from that rule. A body left unedited must give back
// its table untouched, while an edited one with a malformed table makes the write come back empty.
const Bytes kNops = {0, 0, 0, 0, 0, 0, 0, 0, 172};  // offsets 0..8, one byte each

// The count is taken as given and not checked against the frames, so a malformed table can claim
// more frames than it holds.
Bytes table(uint16_t count, const Bytes& frames) {
    Bytes b = {static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
    b.insert(b.end(), frames.begin(), frames.end());
    return b;
}

struct FrameCase {
    const char* what;
    std::vector<std::pair<long, int>> inserts;  // (old pc, number of 2-byte pushes before it)
    uint16_t count;
    Bytes frames;
    Bytes expected;
};

// In the first case deltas 2, 2 mean offsets 2 and 5; four bytes go in before 2, so the frames
// land at 2 and 9 and the second delta becomes 9 - 2 - 1 = 6. With 64 bytes before 1, offset 4
// becomes 68 and its delta 66, too big for a compact frame. Uninitialized offsets follow the
// instruction itself: old 1 becomes 3, where a frame at 1 would stay at 1.
TEST(StackMapTable, FramesFollowTheInsertedCode) {
    const FrameCase cases[] = {
        {"a frame at an insertion point lands on the first inserted byte", {{2, 2}}, 2, {2, 2}, {2, 6}},
        {"an explicit frame at 0 lands after the entry code, as a branch to 0 does",
         {{0, 1}},
         2,
         {0, 2},
         {2, 2}},
        {"a same frame widens when its delta passes 63", {{1, 32}}, 2, {1, 2}, {1, 251, 0, 66}},
        {"a same-locals-one-item frame widens too", {{1, 32}}, 2, {65, 1, 66, 2}, {65, 1, 247, 0, 66, 2}},
        {"extended forms keep their form", {{5, 1}}, 2, {251, 0, 1, 247, 0, 0, 4}, {251, 0, 1, 247, 0, 0, 4}},
        {"chop, append and full frames get new deltas, uninitialized offsets their new instruction's place",
         {{1, 1}},
         3,
         {249, 0, 0, 252, 0, 1, 1, 255, 0, 3, 0, 2, 7, 0, 9, 8, 0, 1, 0, 1, 8, 0, 3},
         {249, 0, 0, 252, 0, 3, 1, 255, 0, 3, 0, 2, 7, 0, 9, 8, 0, 3, 0, 1, 8, 0, 5}},
        {"several insertion points add up", {{0, 1}, {3, 2}, {6, 1}}, 3, {2, 2, 0}, {4, 6, 0}},
    };
    for (const FrameCase& k : cases) {
        LoadedClass c(classWith(kNops, {{"StackMapTable", table(k.count, k.frames)}}));
        ASSERT_NE(c.code, nullptr) << k.what;
        for (auto& ins : k.inserts) insertBefore(*c.code, ins.first, ins.second);
        Bytes written = c.write();
        ASSERT_FALSE(written.empty()) << k.what;
        EXPECT_EQ(attributeOf(written, "StackMapTable"), table(k.count, k.expected)) << k.what;
        EXPECT_EQ(c.write(), written) << k.what << ": a second write maps from the offsets as read";
    }
}

TEST(StackMapTable, UneditedCodeKeepsTheTableByteForByte) {
    // Malformed on purpose: an unedited table is never parsed, so even this one goes out as read.
    const Bytes odd = table(3, {128, 9, 9});
    Bytes in = classWith(kNops, {{"StackMapTable", table(1, {5})}, {"X", {1, 2}}, {"StackMapTable", odd}});
    LoadedClass c(in);
    ASSERT_NE(c.code, nullptr);
    ASSERT_FALSE(c.code->getInstructionList().isEmpty());
    EXPECT_EQ(c.write(), in);
    // Max stack is a fixed-width field ahead of the code, so this edit changes neither the file
    // size nor the attributes.
    c.code->setMaxStack(9);
    Bytes written = c.write();
    ASSERT_EQ(written.size(), in.size());
    EXPECT_EQ(codeAttributesOf(written), codeAttributesOf(in));
}

TEST(StackMapTable, SwitchPaddingThatShrinksPullsLaterFramesBack) {
    // 0 nop; 1 tableswitch (2 padding bytes, low 0, high 0, both targets 20); 20 ireturn.
    Bytes code = {0, 170, 0, 0, 0, 0, 0, 19, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 19, 172};
    // Deltas 1 and 18 put the frames at the switch (1) and the return (1 + 18 + 1 = 20).
    LoadedClass c(classWith(code, {{"StackMapTable", table(2, {1, 18})}}));
    ASSERT_NE(c.code, nullptr);
    instructionAt(*c.code, 0)->addBefore(JB_Instruction(OPC_NOP));
    Bytes written = c.write();
    ASSERT_FALSE(written.empty());
    // The switch moves to 2 and keeps one padding byte: the return stays at 20.
    WrittenCode w(written);
    ASSERT_EQ(w.code.size(), 21u);
    EXPECT_EQ(w.code[2], 170);
    EXPECT_EQ(w.code[20], 172);
    // The frames are now at 2 and 20, so the second delta drops to 20 - 2 - 1 = 17.
    EXPECT_EQ(attributeOf(written, "StackMapTable"), table(2, {2, 17}));
}

TEST(StackMapTable, MalformedTableFailsTheRewriteOnly) {
    const struct {
        const char* what;
        Bytes body;
    } cases[] = {
        {"reserved frame type", table(1, {128})},        {"truncated full frame", table(1, {255, 0})},
        {"byte after the last frame", table(1, {1, 0})}, {"unknown verification type", table(1, {65, 9})},
        {"fewer frames than counted", table(2, {1})},    {"no count at all", {0}},
    };
    for (auto& k : cases) {
        Bytes in = classWith(kNops, {{"StackMapTable", k.body}});
        LoadedClass plain(in);
        EXPECT_EQ(plain.write(), in) << k.what << ": unedited";
        LoadedClass edited(in);
        ASSERT_NE(edited.code, nullptr) << k.what;
        // The insertion forces the table to be parsed, which the unedited write above avoids.
        insertBefore(*edited.code, 3, 1);
        EXPECT_TRUE(edited.write().empty()) << k.what << ": edited";
    }
}

}  // namespace
