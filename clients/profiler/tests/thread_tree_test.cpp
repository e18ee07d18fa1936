// One thread's call tree: nodes per call path with their calls and inclusive times, open frames counted
// up to a snapshot, filtered methods hiding their callees, waits as nodes of their own, and frames an
// exception unwound closed when a handler runs.
#include "thread_tree.h"

#include <gtest/gtest.h>

namespace {

using zvprofiler::ThreadTree;

const ThreadTree::Key A = 2, B = 4, C = 6, Park = 9;

// The node reached from the thread by following methods, or -1.
int nodeAt(const std::vector<ThreadTree::Node>& nodes, std::vector<ThreadTree::Key> path) {
    uint32_t at = 0;
    for (ThreadTree::Key method : path) {
        uint32_t found = 0;
        for (uint32_t c = nodes[at].firstChild; c != 0; c = nodes[c].nextSibling) {
            if (nodes[c].method == method) found = c;
        }
        if (found == 0) return -1;
        at = found;
    }
    return static_cast<int>(at);
}

TEST(ThreadTree, OneNodePerPathWithCallsAndInclusiveTime) {
    ThreadTree tree;
    tree.enter(A, false, 0);
    for (int i = 0; i < 3; ++i) {
        tree.enter(B, false, 10 + 10 * i);
        tree.exit(15 + 10 * i);
    }
    tree.enter(C, false, 50);
    tree.enter(B, false, 60);  // B under C is another path
    tree.exit(70);
    tree.exit(80);
    tree.exit(100);
    std::vector<ThreadTree::Node> nodes = tree.closedAt(100);
    int a = nodeAt(nodes, {A}), ab = nodeAt(nodes, {A, B}), acb = nodeAt(nodes, {A, C, B});
    ASSERT_TRUE(a > 0 && ab > 0 && acb > 0);
    EXPECT_EQ(nodes[a].calls, 1u);
    EXPECT_EQ(nodes[a].time, 100);
    EXPECT_EQ(nodes[ab].calls, 3u);
    EXPECT_EQ(nodes[ab].time, 15);
    EXPECT_EQ(nodes[acb].time, 10);
    EXPECT_EQ(tree.depth(), 0u);
    tree.exit(120);  // an exit with nothing open changes nothing
    EXPECT_EQ(tree.closedAt(120)[a].time, 100);
}

TEST(ThreadTree, OpenFramesCountUpToTheSnapshotWithoutClosing) {
    ThreadTree tree;
    tree.enter(A, false, 0);
    tree.enter(B, false, 10);
    std::vector<ThreadTree::Node> first = tree.closedAt(40);
    EXPECT_EQ(first[nodeAt(first, {A})].time, 40);
    EXPECT_EQ(first[nodeAt(first, {A, B})].time, 30);
    tree.exit(50);
    tree.exit(60);
    std::vector<ThreadTree::Node> later = tree.closedAt(60);
    EXPECT_EQ(later[nodeAt(later, {A})].time, 60) << "the snapshot did not end the frame";
    EXPECT_EQ(later[nodeAt(later, {A, B})].time, 40);
}

TEST(ThreadTree, AFilteredMethodKeepsItsCalleesTimeAsItsOwn) {
    ThreadTree tree;
    tree.enter(A, true, 0);
    tree.enter(B, false, 10);
    tree.enter(C, false, 20);
    tree.exit(30);
    tree.exit(40);
    tree.exit(50);
    tree.enter(B, false, 60);  // after the filtered method, entries count again
    tree.exit(70);
    std::vector<ThreadTree::Node> nodes = tree.closedAt(70);
    EXPECT_EQ(nodes[nodeAt(nodes, {A})].time, 50);
    EXPECT_EQ(nodeAt(nodes, {A, B}), -1) << "callees are hidden";
    EXPECT_EQ(nodes[nodeAt(nodes, {B})].calls, 1u);
}

TEST(ThreadTree, AHandlerClosesTheFramesTheExceptionUnwound) {
    ThreadTree tree;
    tree.enter(A, false, 0);
    tree.enter(B, false, 10);
    tree.enter(C, false, 20);  // throws; neither C nor B exits
    tree.unwindTo(A, 30);
    tree.enter(C, false, 40);
    tree.exit(45);
    tree.exit(50);
    std::vector<ThreadTree::Node> nodes = tree.closedAt(50);
    EXPECT_EQ(nodes[nodeAt(nodes, {A, B})].time, 20);
    EXPECT_EQ(nodes[nodeAt(nodes, {A, B, C})].time, 10);
    EXPECT_EQ(nodes[nodeAt(nodes, {A, C})].calls, 1u) << "the next call is A's, not C's";
    EXPECT_EQ(tree.depth(), 0u);
    tree.unwindTo(B, 60);  // no frame of B is open: nothing changes
    EXPECT_EQ(tree.depth(), 0u);
}

TEST(ThreadTree, AWaitIsANodeOfItsOwn) {
    ThreadTree tree;
    tree.enter(A, false, 0);
    tree.parkStart(Park, 10);
    tree.parkEnd(90);
    tree.parkEnd(95);  // no wait open: A stays open
    tree.exit(100);
    std::vector<ThreadTree::Node> nodes = tree.closedAt(100);
    EXPECT_EQ(nodes[nodeAt(nodes, {A, Park})].time, 80);
    EXPECT_EQ(nodes[nodeAt(nodes, {A})].time, 100);
}

TEST(ThreadTree, ClearForgetsFiguresAndCountsOpenFramesFromThen) {
    ThreadTree tree;
    tree.enter(A, false, 0);
    tree.enter(B, false, 10);
    tree.exit(20);
    tree.allocated(64);
    tree.clear(30);
    std::vector<ThreadTree::Node> nodes = tree.closedAt(50);
    EXPECT_EQ(nodes[nodeAt(nodes, {A})].time, 20);
    EXPECT_EQ(nodes[nodeAt(nodes, {A})].calls, 0u);
    EXPECT_EQ(nodes[nodeAt(nodes, {A, B})].calls, 0u);
    EXPECT_EQ(nodes[nodeAt(nodes, {A})].memory, 0u);
}

}  // namespace
