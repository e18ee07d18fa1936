// The tree model in place: focus marks and depth, recomputing hierarchical values, and walks over trees
// whose links are broken.
#include "new_cct.h"

#include <gtest/gtest.h>

#include "cct_tree_builder.h"

using namespace zvnative;
using zvtest::TreeBuilder;

namespace {

// The top bit of the 48-bit time fields. A sum that reaches it no longer fits the plain form and
// is stored in thousands with this bit set.
constexpr uint64_t k47 = uint64_t(1) << 47;

// root(1) -> a(2, m7) -> b(3, m8) -> c(4, m7) -> d(5, m9)
//                              b -> r(8), a recursive call of a (method 7)
//         -> e(6, m8) -> f(7, m7)
struct FocusTree {
    TreeBuilder builder;
    uint32_t a, b, c, d, e, f, r;
    // NewCCT works directly on this buffer and keeps no tree of its own, so the fixture must
    // outlive the trees made from it, and a test can watch or damage the tree through these bytes.
    std::vector<uint8_t> bytes;
    // Each add returns the index of the new node, counted on from root 1, so the order of these
    // calls gives the indexes shown in the diagram.
    FocusTree() {
        a = builder.add(1, 7, 10);
        b = builder.add(a, 8, 20);
        c = builder.add(b, 7, 30);
        d = builder.add(c, 9, 40);
        e = builder.add(1, 8, 50);
        f = builder.add(e, 7, 60);
        r = builder.addRecursive(b, a, 5);
        bytes = builder.build();
    }
    NewCCT tree() { return NewCCT(bytes.data(), bytes.size()); }
};

// Node indexes start at 1 and run up to and including numNodes, so element i - 1 of the result
// belongs to node i.
std::vector<bool> inclusion(NewCCT& tree) {
    std::vector<bool> included;
    for (uint32_t i = 1; i <= tree.numNodes(); ++i) included.push_back(tree.isIncluded(i));
    return included;
}

TEST(NewCct, ExcludeByFocusHidesTheMethodsSubtreesAndDecrementRestores) {
    FocusTree t;
    NewCCT tree = t.tree();
    std::vector<bool> before = inclusion(tree);
    for (bool b : before) EXPECT_TRUE(b);

    // A focus step has two parts: the marks are set at the present depth, then the caller raises
    // the depth by one. excludeByFocus does not raise it itself.
    tree.excludeByFocus(1, 7);
    tree.setFocusDepth(tree.focusDepth() + 1);
    EXPECT_TRUE(tree.isIncluded(1));
    EXPECT_FALSE(tree.isIncluded(t.a)) << "method 7 below the root";
    EXPECT_FALSE(tree.isIncluded(t.b)) << "inside a's subtree";
    EXPECT_FALSE(tree.isIncluded(t.c));
    EXPECT_FALSE(tree.isIncluded(t.d));
    EXPECT_FALSE(tree.isIncluded(t.r));
    EXPECT_TRUE(tree.isIncluded(t.e)) << "method 8 outside a's subtree";
    EXPECT_FALSE(tree.isIncluded(t.f)) << "method 7 under e";

    // Undoing mirrors the step: the marks are counted down first and the depth is lowered after
    // that. Both are needed to bring back the earlier inclusion.
    tree.decrementCounters();
    tree.setFocusDepth(tree.focusDepth() - 1);
    EXPECT_EQ(inclusion(tree), before) << "one step undone restores the previous inclusion";
}

TEST(NewCct, IncludeByFocusKeepsOnlyTheSubtree) {
    FocusTree t;
    NewCCT tree = t.tree();
    tree.includeByFocus(t.b);
    tree.setFocusDepth(1);
    EXPECT_FALSE(tree.isIncluded(1));
    // Ancestors of the chosen node are not kept for context: a and the root drop out although they
    // lead to b.
    EXPECT_FALSE(tree.isIncluded(t.a));
    EXPECT_TRUE(tree.isIncluded(t.b));
    EXPECT_TRUE(tree.isIncluded(t.c));
    EXPECT_TRUE(tree.isIncluded(t.d));
    EXPECT_TRUE(tree.isIncluded(t.r)) << "the recursive node is marked, its owner is not followed";
    EXPECT_FALSE(tree.isIncluded(t.e));
    // A second step inside the first: excluded nodes stay excluded.
    tree.includeByFocus(t.c);
    // With two steps active, a node must have been kept by both. b passed the first step but lies
    // above c, so it is now hidden; e had already failed the first.
    tree.setFocusDepth(2);
    EXPECT_TRUE(tree.isIncluded(t.c));
    EXPECT_TRUE(tree.isIncluded(t.d));
    EXPECT_FALSE(tree.isIncluded(t.b));
    EXPECT_FALSE(tree.isIncluded(t.e));
}

TEST(NewCct, ClearFocusActsOnlyOnADirtyTree) {
    FocusTree t;
    NewCCT tree = t.tree();
    tree.excludeByFocus(1, 7);
    tree.setFocusDepth(1);
    // This copy is taken after the exclusion, so equality below means that the marks and the depth
    // are still in place, not that the tree is pristine.
    std::vector<uint8_t> before = t.bytes;
    tree.clearFocus();
    EXPECT_EQ(t.bytes, before) << "dirty flag clear: nothing changes";
    tree.setFlags(cct::kDirtyFlag);
    tree.clearFocus();
    EXPECT_EQ(tree.focusDepth(), 0u);
    for (uint32_t i = 1; i <= tree.numNodes(); ++i) EXPECT_EQ(tree.focusMark(i), 0) << i;
}

TEST(NewCct, CalcDataSumsIncludedChildrenOnly) {
    FocusTree t;
    NewCCT tree = t.tree();
    tree.calcData(1);
    // The root has no time of its own, so its total is the 215 of its descendants. The recursive
    // node r adds its 5 like an ordinary child.
    EXPECT_EQ(tree.hierTime(1), 0u + 10 + 20 + 30 + 40 + 50 + 60 + 5);
    EXPECT_EQ(tree.hierTime(t.b), 20u + 30 + 40 + 5);
    EXPECT_EQ(tree.CheckCCT(), 0) << "a full recomputation is consistent";

    tree.excludeByFocus(1, 7);
    tree.setFocusDepth(1);
    tree.calcData(1);
    // Excluding method 7 removes a with everything under it, and also f under e. Of the 215 only
    // e's own 50 remains.
    EXPECT_EQ(tree.hierTime(1), 50u) << "only e is left below the root";
    EXPECT_EQ(tree.hierTime(t.e), 50u) << "f is excluded";
    EXPECT_EQ(tree.selfTime(t.e), 50u) << "self values are never written";
    // calcData(1) does not enter a's subtree, so b still holds the 95 from the first calculation.
    // Hierarchical values of hidden nodes can therefore be out of step with the current focus.
    EXPECT_EQ(tree.hierTime(t.b), 20u + 30 + 40 + 5) << "an excluded subtree is not recomputed";
}

TEST(NewCct, CalcDataRoundsLargeSumsIntoTheScaledForms) {
    TreeBuilder b;
    // The time is just above the 47-bit limit, and the 9000000 bytes of memory are above 2^23 =
    // 8388608, so both sums need their scaled form.
    b.add(1, 3, k47 + 1234, 9000000);
    std::vector<uint8_t> bytes = b.build();
    NewCCT tree(bytes.data(), bytes.size());
    tree.calcData(1);
    // The raw fields are read because the accessors return the value scaled up again. Time is
    // rounded to the nearest thousand by adding 500, hence 1234 + 500 = 1734; memory becomes 9000
    // with bit 23 set.
    const uint8_t* root = zvtest::nodeAt(bytes, 1);
    EXPECT_EQ(cct::load48(root, cct::kHierTimeLow, cct::kHierTimeHigh), k47 | ((k47 + 1734) / 1000));
    EXPECT_EQ(cct::load24(root, cct::kHierMemoryLow, cct::kHierMemoryHigh), (1u << 23) | 9000u);
}

TEST(NewCct, CalcDataDoesNotWrapMemoryPastFourGigabytes) {
    TreeBuilder b;
    // Each child's 3e9 bytes still fit 32 bits, but their sum does not: in 32-bit arithmetic it
    // would wrap to 1705032704.
    b.add(1, 3, 0, uint64_t(3000000) * 1000);
    b.add(1, 4, 0, uint64_t(3000000) * 1000);
    std::vector<uint8_t> bytes = b.build();
    NewCCT tree(bytes.data(), bytes.size());
    tree.calcData(1);
    EXPECT_EQ(tree.hierMemory(1), uint64_t(6000000) * 1000) << "6e9 bytes, beyond 32 bits";
}

TEST(NewCct, WalksHandleAnyDepthAndFanOut) {
    TreeBuilder b;
    uint32_t parent = 1;
    // The chain takes nodes 2 to 200001 and uses methods 2 to 6 only. Method 9 is kept for the
    // root's direct children, so excluding it later must leave the chain alone.
    for (int i = 0; i < 200000; ++i) parent = b.add(parent, 2 + i % 5, 1);
    for (int i = 0; i < 100000; ++i) b.add(1, 9, 1);
    std::vector<uint8_t> bytes = b.build();
    NewCCT tree(bytes.data(), bytes.size());
    EXPECT_EQ(tree.CheckCCT(), 0);
    tree.calcData(1);
    // Every added node has a self time of 1, so the total equals the number of nodes below the
    // root: 200000 + 100000.
    EXPECT_EQ(tree.hierTime(1), 300000u);
    tree.excludeByFocus(1, 9);
    tree.setFocusDepth(1);
    EXPECT_FALSE(tree.isIncluded(b.numNodes())) << "the last of 100000 children";
    EXPECT_TRUE(tree.isIncluded(200001)) << "the bottom of the chain";
}

TEST(NewCct, WalksStopOnLoopsAndLinksOutsideTheTree) {
    FocusTree t;
    // c's first child becomes b: b -> c -> b loops, with parent links that agree.
    zvtest::setLink(t.bytes, t.c, cct::kFirstChildLow, cct::kFirstChildHigh, t.b);
    // Making b's parent link agree with the loop means that comparing parent and child links
    // cannot expose it. Only counting the visited nodes against the 8 in the tree can end the
    // walk.
    zvtest::setLink(t.bytes, t.b, cct::kParentLow, cct::kParentHigh, t.c);
    NewCCT tree = t.tree();
    testing::internal::CaptureStdout();
    tree.calcData(t.b);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("meets more than numnodes nodes"), std::string::npos) << out;

    FocusTree u;
    // The link is broken in the bytes before the tree is used. Node 1000 is far beyond the 8 nodes
    // here, so following it would leave the buffer.
    zvtest::setLink(u.bytes, u.d, cct::kSiblingLow, cct::kSiblingHigh, 1000);
    NewCCT outside = u.tree();
    testing::internal::CaptureStdout();
    // Both walks run under one capture, so the message may come from either; what matters for each
    // is that it returns.
    outside.includeByFocus(1);
    outside.calcData(1);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("link to node 1000 beyond numnodes"), std::string::npos) << out;
}

TEST(NewCct, IndexesAndSectionsOutsideTheTreeAreNeverRead) {
    FocusTree t;
    NewCCT tree = t.tree();
    EXPECT_FALSE(tree.isNode(tree.numNodes() + 1));
    // N claims more nodes than the section holds.
    zvtest::setHeader(t.bytes, cct::kNumNodes, 1000000);
    NewCCT claimed(t.bytes.data(), t.bytes.size());
    EXPECT_FALSE(claimed.holdsNodes());
    // Node 1 does lie inside the buffer, yet it is refused: once the header claims more nodes than
    // fit, no index of that tree counts as valid.
    EXPECT_FALSE(claimed.isNode(1));
    // These two calls have no result to check. They pass by returning without touching the 1000000
    // claimed nodes.
    claimed.decrementCounters();
    claimed.calcData(1);
    NewCCT tiny(t.bytes.data(), 8);
    EXPECT_EQ(tiny.numNodes(), 0u) << "no header";
    // Without a whole header there is no place for the depth, so the write is dropped and reading
    // gives 0 again.
    tiny.setFocusDepth(5);
    EXPECT_EQ(tiny.focusDepth(), 0u);
}

}  // namespace
