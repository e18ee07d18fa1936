// JB_List: 256-slot nodes, the boundaries at 256 and 257, prepend's slot 255, the move forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "JB_List.h"
#include "JB_Vector.h"

namespace {

// The tests take separate stretches of this array, such as 0 up, 1000 up, 1700 up and 1999, so an
// address tells which step added it.
int e[2000];

std::vector<void*> contents(JB_List& list) {
    std::vector<void*> out;
    JB_List::Enumeration* en = list.getEnumeration();
    while (en->hasMoreElements()) out.push_back(en->nextElement());
    return out;
}

// The upper end is excluded, so range(0, n) is exactly the n elements that a loop from 0 appended.
std::vector<void*> range(int from, int to) {
    std::vector<void*> out;
    for (int i = from; i < to; ++i) out.push_back(&e[i]);
    return out;
}

TEST(List, NodeBoundariesAt256And257) {
    struct Case {
        int n;
        uint32_t nodes;
        uint32_t tailIndex;
    };
    // Appending fills slots 0 to 255 of a node before starting the next: n elements need n / 256
    // nodes rounded up, and the tail sits at (n - 1) % 256. For 257 that is 2 nodes and slot 0.
    const Case cases[] = {{1, 1, 0}, {255, 1, 254}, {256, 1, 255}, {257, 2, 0}, {512, 2, 255}, {513, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        JB_List list;
        for (int i = 0; i < c.n; ++i) list.append(&e[i]);
        EXPECT_EQ(list.getNodeCount(), c.nodes);
        EXPECT_EQ(list.getTailIndex(), c.tailIndex);
        EXPECT_EQ(list.getTail(), &e[c.n - 1]);
        EXPECT_EQ(contents(list), range(0, c.n));
        for (int i = 0; i < c.n; ++i) ASSERT_EQ(list.removeTail(), &e[c.n - 1 - i]);
        EXPECT_EQ(list.getNodeCount(), 0u);
        // Draining the list must also reset the head index, since a later append relies on
        // starting from a fresh state.
        EXPECT_EQ(list.getHeadIndex(), 0u);
    }
}

TEST(List, RemovingTheFirst256FreesTheFirstNode) {
    JB_List list;
    for (int i = 0; i < 257; ++i) list.append(&e[i]);
    // The second node is remembered so that the test can see it become the first one, rather than
    // have its elements copied.
    JB_List::Node* second = static_cast<JB_List::Node*>(list.getFirstNode()->next);
    // After 255 removals slot 255 still holds an element, so both nodes must stay; the next
    // removal empties the first node and frees it.
    for (int i = 0; i < 255; ++i) ASSERT_EQ(list.removeHead(), &e[i]);
    EXPECT_EQ(list.getNodeCount(), 2u);
    EXPECT_EQ(list.removeHead(), &e[255]);
    EXPECT_EQ(list.getNodeCount(), 1u);
    EXPECT_EQ(list.getFirstNode(), second);
    EXPECT_EQ(list.getHeadIndex(), 0u);
    EXPECT_EQ(list.removeHead(), &e[256]);
    EXPECT_EQ(list.getNodeCount(), 0u);
    EXPECT_EQ(list.removeHead(), nullptr);
}

TEST(List, PrependOnEmptyUsesSlot255AndAppendThenStartsANode) {
    JB_List list;
    list.prepend(&e[1]);
    // Prepending fills a node from slot 255 downwards. The one element therefore sits in the last
    // slot, and the append after it finds no room behind and needs a second node, while the next
    // prepend still fits in front.
    EXPECT_EQ(list.getHeadIndex(), 255u);
    EXPECT_EQ(list.getFirstNode()->slots[255], &e[1]);
    list.append(&e[2]);
    EXPECT_EQ(list.getNodeCount(), 2u);
    list.prepend(&e[0]);
    EXPECT_EQ(contents(list), range(0, 3));
    EXPECT_EQ(list.getHead(), &e[0]);
    EXPECT_EQ(list.getTail(), &e[2]);
    for (int i = 3; i < 600; ++i) list.append(&e[i]);
    for (int i = 0; i < 300; ++i) list.prepend(&e[1000 + i]);
    std::vector<void*> want;
    // Each prepend goes before the last, so the front part reads backwards, from e[1299] down to
    // e[1000].
    for (int i = 299; i >= 0; --i) want.push_back(&e[1000 + i]);
    std::vector<void*> tail = range(0, 600);
    want.insert(want.end(), tail.begin(), tail.end());
    EXPECT_EQ(contents(list), want);
    EXPECT_TRUE(list.contains(&e[1150]));
    EXPECT_FALSE(list.contains(&e[1900]));
}

TEST(List, MovesKeepEveryElementAndEmptyTheSource) {
    // Counts chosen so that the node boundaries of the two lists line up or not.
    struct Case {
        int mine;
        int theirs;
        // Prepending gives the source a head that starts inside its node: 20 prepends onto a list
        // begun by appending open a new first node and leave the head at slot 256 - 20 = 236.
        int theirPrepends;
        bool append;
    };
    const Case cases[] = {{0, 300, 0, true},    {256, 300, 0, true}, {10, 600, 0, true},
                          {10, 600, 20, true},  {0, 300, 0, false},  {10, 600, 0, false},
                          {10, 600, 20, false}, {256, 5, 3, false},  {300, 0, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.mine << "/" << c.theirs << "/" << c.theirPrepends << "/" << c.append);
        JB_List list, other;
        std::vector<void*> want;
        for (int i = 0; i < c.mine; ++i) list.append(&e[i]), want.push_back(&e[i]);
        for (int i = 0; i < c.theirs; ++i) other.append(&e[1000 + i]), want.push_back(&e[1000 + i]);
        for (int i = 0; i < c.theirPrepends; ++i) other.prepend(&e[1700 + i]), want.push_back(&e[1700 + i]);
        if (c.append)
            list.moveAppend(other);
        else
            list.movePrepend(other);
        EXPECT_EQ(other.getCount(), 0u);
        EXPECT_EQ(other.getNodeCount(), 0u);
        EXPECT_EQ(list.getCount(), want.size());
        std::vector<void*> got = contents(list);
        EXPECT_EQ(got.size(), want.size());
        // Both sides are sorted, as only the set of elements and how often each occurs are
        // promised. All the addresses lie in one array, so comparing them is well defined.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << "the move forms promise the elements, not their order";
        // The structure must still be sound: append and drain from both ends.
        list.append(&e[1999]);
        EXPECT_EQ(list.getTail(), &e[1999]);
        uint32_t n = list.getCount();
        // Even steps take from the tail and odd ones from the head. The count is read once
        // beforehand, because it shrinks with each removal; a null before the end would mean that
        // the count and the nodes disagree.
        for (uint32_t i = 0; i < n; ++i) ASSERT_NE(i % 2 ? list.removeHead() : list.removeTail(), nullptr);
        EXPECT_EQ(list.getNodeCount(), 0u);
    }
}

TEST(List, MoveAppendFromAVectorDropsItsIndex) {
    JB_List list;
    JB_Vector vector;
    list.append(&e[0]);
    for (int i = 1; i < 600; ++i) vector.append(&e[i]);
    ASSERT_TRUE(vector.hasIndexes());
    // The elements now belong to the list, so an index kept by the vector would describe content
    // it no longer has. The list ends with 1 + 599 = 600.
    list.moveAppend(vector);
    EXPECT_EQ(vector.getCount(), 0u);
    EXPECT_FALSE(vector.hasIndexes());
    EXPECT_EQ(list.getCount(), 600u);
    vector.append(&e[5]);
    EXPECT_EQ(vector.getIndex(0), &e[5]) << "the emptied vector is usable again";
}

TEST(List, CopyingFormsAndEmptyAnswers) {
    JB_List list, other;
    EXPECT_EQ(list.getHead(), nullptr);
    EXPECT_EQ(list.getTail(), nullptr);
    EXPECT_EQ(list.removeTail(), nullptr);
    for (int i = 0; i < 3; ++i) other.append(&e[i]);
    // As in the linked list, copying to the front reverses: 0 1 2 arrives as 2 1 0. The append
    // that follows brings the count to 6 and must still find three elements in the source.
    list.prepend(other);
    EXPECT_EQ(contents(list), (std::vector<void*>{&e[2], &e[1], &e[0]}));
    list.append(other);
    EXPECT_EQ(list.getCount(), 6u);
    EXPECT_EQ(other.getCount(), 3u);
    list.removeAll();
    EXPECT_EQ(list.getNodeCount(), 0u);
    EXPECT_EQ(list.getHeadIndex(), 0u);
}

}  // namespace
