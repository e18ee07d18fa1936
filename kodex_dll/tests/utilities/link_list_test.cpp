// JB_LinkList: order of the copying and moving forms, first-occurrence removal, node recycling, and
// enumerations that die with their list.
#include <gtest/gtest.h>

#include <vector>

#include "JB_LinkList.h"

namespace {

// Only the addresses serve as elements; the values are not read.
int e[600];

// Reads the list front to back and checks that one step past the end gives null. The enumeration
// belongs to the list, which destroys it when finalized, so it is not deleted here.
std::vector<void*> contents(JB_LinkList& list) {
    std::vector<void*> out;
    JB_LinkList::Enumeration* en = list.getEnumeration();
    while (en->hasMoreElements()) out.push_back(en->nextElement());
    EXPECT_EQ(en->nextElement(), nullptr);
    return out;
}

// Turns indexes into the addresses that contents() would return for them, so expected orders can
// be written as short number lists.
std::vector<void*> els(std::initializer_list<int> idx) {
    std::vector<void*> out;
    for (int i : idx) out.push_back(&e[i]);
    return out;
}

void fill(JB_LinkList& list, std::initializer_list<int> idx) {
    for (int i : idx) list.append(&e[i]);
}

TEST(LinkList, CopyingFormsReverseOnPrependAndKeepOrderOnAppend) {
    JB_LinkList other;
    fill(other, {0, 1, 2});
    JB_LinkList pre;
    // The source is walked from its head and each element put in front of the last one: 0, then 1
    // 0, then 2 1 0.
    pre.prepend(other);
    EXPECT_EQ(contents(pre), els({2, 1, 0}));
    JB_LinkList app;
    fill(app, {9});
    app.append(other);
    EXPECT_EQ(contents(app), els({9, 0, 1, 2}));
    EXPECT_EQ(contents(other), els({0, 1, 2})) << "copying leaves the source alone";
    app.append(app);  // a list copied onto itself doubles once, never loops
    EXPECT_EQ(app.getCount(), 8u);
}

TEST(LinkList, MovingFormsKeepOrderAndFixTheTail) {
    JB_LinkList other;
    fill(other, {0, 1, 2});
    JB_LinkList list;
    // The target is empty, so its tail has to come from the source. A wrong tail would show at the
    // next append, which links behind it.
    list.movePrepend(other);
    EXPECT_EQ(other.getCount(), 0u);
    EXPECT_EQ(other.getHead(), nullptr);
    EXPECT_EQ(list.getTail(), &e[2]);
    list.append(&e[3]);
    EXPECT_EQ(contents(list), els({0, 1, 2, 3}));

    JB_LinkList front, back;
    fill(front, {7, 8});
    fill(back, {5});
    // 7 8 goes in front of 0 1 2 3 with its order kept, and 5 goes behind: 2 + 4 + 1 = 7 elements.
    list.movePrepend(front);
    list.moveAppend(back);
    EXPECT_EQ(contents(list), els({7, 8, 0, 1, 2, 3, 5}));
    EXPECT_EQ(list.getCount(), 7u);
    list.append(&e[6]);
    EXPECT_EQ(list.getTail(), &e[6]);
}

TEST(LinkList, RemoveTakesOnlyTheFirstOccurrence) {
    struct Case {
        std::initializer_list<int> start;
        int removed;
        int result;
        std::initializer_list<int> left;
    };
    // The rows remove from the middle, the head and the tail, look for an absent element, try an
    // empty list and take a sole element. The result is 1 when something was removed and 0 when
    // nothing matched.
    const Case cases[] = {
        {{0, 1, 2, 1}, 1, 1, {0, 2, 1}},
        {{0, 1, 0}, 0, 1, {1, 0}},
        {{0, 1, 2}, 2, 1, {0, 1}},
        {{0, 1, 2}, 5, 0, {0, 1, 2}},
        {{}, 5, 0, {}},
        {{4}, 4, 1, {}},
    };
    for (const Case& c : cases) {
        JB_LinkList list;
        fill(list, c.start);
        EXPECT_EQ(list.remove(&e[c.removed]), c.result);
        EXPECT_EQ(contents(list), els(c.left));
        EXPECT_EQ(list.getCount(), c.left.size());
        // After removing 2 from 0 1 2, or the only element 4, a tail still pointing at the removed
        // node would lose this append.
        list.append(&e[9]);
        EXPECT_EQ(list.getTail(), &e[9]) << "the tail stays right after a removal";
    }
}

TEST(LinkList, HeadAndTailRemovalAndEmptyAnswers) {
    JB_LinkList list;
    EXPECT_EQ(list.removeHead(), nullptr);
    EXPECT_EQ(list.removeTail(), nullptr);
    EXPECT_EQ(list.getHead(), nullptr);
    fill(list, {0, 1, 2});
    EXPECT_TRUE(list.contains(&e[1]));
    EXPECT_FALSE(list.contains(&e[3]));
    EXPECT_EQ(list.removeTail(), &e[2]);
    EXPECT_EQ(list.removeHead(), &e[0]);
    // The last element is head and tail at once, so removing it through the tail must clear both
    // ends.
    EXPECT_EQ(list.removeTail(), &e[1]);
    EXPECT_EQ(list.getTail(), nullptr);
    // On an empty list prepend has to set the tail as well as the head.
    list.prepend(&e[4]);
    EXPECT_EQ(list.getTail(), &e[4]);
}

TEST(LinkList, CountsAcrossTheListNodeBoundaries) {
    // These counts lie around the 256-slot limit of JB_List nodes; a JB_LinkList has no such limit
    // and must keep one node per element throughout.
    for (int n : {255, 256, 257, 512, 513}) {
        JB_LinkList list;
        for (int i = 0; i < n; ++i) list.append(&e[i]);
        EXPECT_EQ(list.getCount(), static_cast<uint32_t>(n));
        EXPECT_EQ(list.getNodeCount(), static_cast<uint32_t>(n)) << "one node per element";
        std::vector<void*> got = contents(list);
        ASSERT_EQ(got.size(), static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) ASSERT_EQ(got[i], &e[i]) << n;
        for (int i = 0; i < n; ++i) ASSERT_EQ(list.removeHead(), &e[i]);
        EXPECT_EQ(list.getHeadNode(), nullptr);
    }
}

TEST(LinkList, NodesComeBackThroughTheSpareList) {
    // The spare list is shared by all lists and its length depends on the tests run before, so the
    // checks are relative to it. With 30 spares, taken is 30: the appends leave 0 and the other 70
    // nodes come from elsewhere, and after removeAll there are 100.
    uint32_t spares = JB_LinkList::unused->getNodeCount();
    uint32_t taken = spares < 100 ? spares : 100;
    {
        // The inner scope runs the destructor before the last count is read.
        JB_LinkList list;
        for (int i = 0; i < 100; ++i) list.append(&e[i]);
        EXPECT_EQ(JB_LinkList::unused->getNodeCount(), spares - taken) << "appending takes spares first";
        list.removeAll();
        EXPECT_EQ(list.getCount(), 0u);
        EXPECT_EQ(list.getHead(), nullptr);
        EXPECT_EQ(JB_LinkList::unused->getNodeCount(), spares - taken + 100)
            << "removeAll splices the chain back";
        // This time at least 100 spares are there, so each append finds one and the count falls by
        // exactly 100.
        for (int i = 0; i < 100; ++i) list.append(&e[i]);
        EXPECT_EQ(JB_LinkList::unused->getNodeCount(), spares - taken);
    }
    EXPECT_EQ(JB_LinkList::unused->getNodeCount(), spares - taken + 100)
        << "destroying a list keeps its nodes";
}

TEST(LinkList, EnumerationsRestartAndPeek) {
    JB_LinkList list;
    fill(list, {0, 1});
    JB_LinkList::Enumeration* en = list.getEnumeration();
    // Peeking shows the next element without moving on, so the following nextElement returns the
    // same one.
    EXPECT_EQ(en->peekNextElement(), &e[0]);
    EXPECT_EQ(en->nextElement(), &e[0]);
    EXPECT_EQ(en->nextElement(), &e[1]);
    EXPECT_FALSE(en->hasMoreElements());
    EXPECT_EQ(en->peekNextElement(), nullptr);
    en->setToStart();
    EXPECT_EQ(en->nextElement(), &e[0]);
}

TEST(LinkList, FinalizingDestroysTheHandedOutEnumerations) {
    JB_LinkList list;
    fill(list, {0});
    // Calling contents() in this test would make one more enumeration and change the order in
    // which their memory is reused.
    JB_LinkList::Enumeration* a = list.getEnumeration();
    JB_LinkList::Enumeration* b = list.getEnumeration();
    list.finalize();
    EXPECT_EQ(list.getCount(), 0u);
    // Their memory is back on the enumeration heap: the next two enumerations reuse it, last freed first.
    JB_LinkList other;
    // The enumerations a and b are destroyed by now; their pointers may only be compared as
    // addresses, not followed.
    EXPECT_EQ(other.getEnumeration(), b);
    EXPECT_EQ(other.getEnumeration(), a);
}

}  // namespace
