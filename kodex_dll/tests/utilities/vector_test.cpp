// JB_Vector: positional access across node boundaries, the index that exists exactly from two nodes
// on and nests past 65536 elements, and the order of its move forms.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "JB_Vector.h"

namespace {

// Exercises JB_Vector, which stores pointers in nodes of 256 slots and, from the second node on,
// keeps an index that can itself need an index. The elements are addresses inside this array; the
// ints are never read, each address merely tells which element sits at a position, so the array
// must not be resized. The tests grow and shrink vectors at both ends and compare positions, the
// last one against a std::deque.
std::vector<int> e(70000);

TEST(Vector, NodeBoundariesAt256And257) {
    struct Case {
        int n;
        bool indexed;
        uint32_t indexCount;
    };
    // The index has one entry per node: 256 elements fit one node and need no index, 257 spill
    // into a second and give 2 entries, and 513 need a third.
    const Case cases[] = {{1, false, 0}, {256, false, 0}, {257, true, 2}, {512, true, 2}, {513, true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        JB_Vector v;
        for (int i = 0; i < c.n; ++i) v.append(&e[i]);
        EXPECT_EQ(v.hasIndexes(), c.indexed);
        if (c.indexed) {
            EXPECT_EQ(v.getIndexes()->getCount(), c.indexCount);
        }
        for (int i = 0; i < c.n; ++i) ASSERT_EQ(v.getIndex(i), &e[i]) << i;
        for (int i = 0; i < c.n; ++i) {
            ASSERT_EQ(v.removeHead(), &e[i]);
            // Stops after the last removal, when there is no position 0 left to compare.
            if (v.getCount() == 0) break;
            ASSERT_EQ(v.getIndex(0), &e[i + 1]) << "positions shift as the head goes";
            ASSERT_EQ(v.getIndex(v.getCount() - 1), &e[c.n - 1]);
        }
        EXPECT_FALSE(v.hasIndexes());
    }
}

TEST(Vector, PrependBuildsTheSameVectorAsReversedAppend) {
    JB_Vector pre, app;
    for (int i = 0; i < 300; ++i) pre.prepend(&e[i]);
    for (int i = 299; i >= 0; --i) app.append(&e[i]);
    ASSERT_EQ(pre.getCount(), 300u);
    // Prepending fills a node from its highest slot downwards. The first node takes 256 of the
    // 300, the other 44 go into the next, and 256 - 44 = 212 is the head's slot.
    EXPECT_EQ(pre.getHeadIndex(), 212u) << "300 prepends fill 44 slots of the second node from the top";
    for (uint32_t i = 0; i < 300; ++i) ASSERT_EQ(pre.getIndex(i), app.getIndex(i)) << i;
}

TEST(Vector, IndexDropsWhenBackToOneNode) {
    JB_Vector v;
    for (int i = 0; i < 257; ++i) v.append(&e[i]);
    ASSERT_TRUE(v.hasIndexes());
    EXPECT_EQ(v.removeTail(), &e[256]);
    EXPECT_FALSE(v.hasIndexes());
    for (int i = 257; i < 600; ++i) v.append(&e[i]);
    v.prepend(&e[600]);
    // 256 + 343 = 599 appended elements fill two nodes and part of a third. The head node is full,
    // so the prepended one opens a fourth.
    EXPECT_EQ(v.getIndexes()->getCount(), 4u);
    EXPECT_EQ(v.getIndex(0), &e[600]);
    EXPECT_EQ(v.getIndex(1), &e[0]);
    EXPECT_EQ(v.getIndex(v.getCount() - 1), &e[599]);
}

TEST(Vector, IndexNestsPastSixtyFiveThousandElements) {
    JB_Vector v;
    for (int i = 0; i < 70000; ++i) v.append(&e[i]);
    ASSERT_TRUE(v.hasIndexes());
    EXPECT_TRUE(v.getIndexes()->hasIndexes()) << "274 nodes need an index of their own index";
    // The step of 997 is not a multiple of 256, so the samples land on different slots within
    // their nodes.
    for (int i = 0; i < 70000; i += 997) ASSERT_EQ(v.getIndex(i), &e[i]) << i;
    EXPECT_EQ(v.getIndex(69999), &e[69999]);
    // 256 * 256 = 65536, so this is the first position that a single full index node can no longer
    // cover.
    EXPECT_EQ(v.getIndex(65536), &e[65536]);
    for (int i = 69999; i >= 100; --i) ASSERT_EQ(v.removeTail(), &e[i]);
    EXPECT_FALSE(v.hasIndexes());
    EXPECT_EQ(v.getIndex(99), &e[99]);
}

TEST(Vector, MoveAppendKeepsOrderAndMovePrependReverses) {
    JB_Vector v, other;
    v.append(&e[0]);
    // 300 elements span two nodes, so the source has an index that must be gone after the move.
    for (int i = 1; i <= 300; ++i) other.append(&e[i]);
    v.moveAppend(other);
    EXPECT_EQ(other.getCount(), 0u);
    EXPECT_FALSE(other.hasIndexes());
    ASSERT_EQ(v.getCount(), 301u);
    for (uint32_t i = 0; i <= 300; ++i) ASSERT_EQ(v.getIndex(i), &e[i]);

    JB_Vector w;
    w.append(&e[0]);
    for (int i = 1; i <= 3; ++i) other.append(&e[i]);
    w.movePrepend(other);
    // Elements are taken from the source's head and prepended one at a time: 1 goes before 0, then
    // 2 before 1, then 3 before 2.
    const int want[] = {3, 2, 1, 0};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(w.getIndex(i), &e[want[i]]) << i;
}

TEST(Vector, EnumerationWalksInPositionOrder) {
    JB_Vector v;
    // Leaves the head partway into its node and the first ten elements in reverse, so the walk has
    // to follow positions, not the order of insertion.
    for (int i = 0; i < 10; ++i) v.prepend(&e[i]);
    for (int i = 10; i < 600; ++i) v.append(&e[i]);
    JB_Vector::Enumeration* en = v.getEnumeration();
    for (uint32_t i = 0; i < v.getCount(); ++i) ASSERT_EQ(en->nextElement(), v.getIndex(i)) << i;
    EXPECT_FALSE(en->hasMoreElements());
    EXPECT_EQ(en->nextElement(), nullptr);
}

// Random runs of both-ended growth and shrinkage against a deque: node and index upkeep must agree
// with positions at every step, including runs that cross many node boundaries each way.
TEST(Vector, RandomBothEndedUseMatchesADeque) {
    // A fixed seed gives the same sequence on each run, so a step number printed by a failure can
    // be reproduced.
    std::mt19937 rng(20261220);
    JB_Vector v;
    std::deque<void*> model;
    for (int step = 0; step < 40000; ++step) {
        // Six of ten values add and four remove, so the vector gains about one element every five
        // steps, some 8000 in all, and passes many node boundaries.
        uint32_t op = rng() % 10;
        void* x = &e[rng() % e.size()];
        if (op < 3) {
            v.append(x);
            model.push_back(x);
        } else if (op < 6) {
            v.prepend(x);
            model.push_front(x);
        } else if (op < 8) {
            // Also called on an empty vector, where null must come back and the count must stay 0.
            void* got = v.removeHead();
            ASSERT_EQ(got, model.empty() ? nullptr : model.front()) << step;
            if (!model.empty()) model.pop_front();
        } else {
            void* got = v.removeTail();
            ASSERT_EQ(got, model.empty() ? nullptr : model.back()) << step;
            if (!model.empty()) model.pop_back();
        }
        ASSERT_EQ(v.getCount(), model.size());
        ASSERT_EQ(v.hasIndexes(), v.getNodeCount() >= 2) << step;
        if (!model.empty()) {
            uint32_t i = rng() % model.size();
            ASSERT_EQ(v.getIndex(i), model[i]) << step;
            ASSERT_EQ(v.getHead(), model.front());
            ASSERT_EQ(v.getTail(), model.back());
        }
    }
    for (uint32_t i = 0; i < model.size(); ++i) ASSERT_EQ(v.getIndex(i), model[i]);
}

}  // namespace
