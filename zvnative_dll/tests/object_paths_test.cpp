// Paths to roots over referrers: what is found, in what order, and that no mark survives a search.
#include <gtest/gtest.h>

#include <algorithm>

#include "dominator.h"
#include "heap_builder.h"

using zvtest::HeapBuilder;

namespace {

// The search takes no heap argument and works on the one the builder made current, so build or
// select must come first. A negative return means an error; an object with no path gives an empty
// list instead.
std::vector<int32_t> pathsOf(int32_t object) {
    std::vector<int32_t> nodes;
    EXPECT_GE(getNodesObject2Roots(object, &nodes), 0);
    return nodes;
}

// The search keeps its progress in bits of each element's type word, inside the heap table itself.
// A bit left behind would mislead the next search, so every element is checked, not just those on
// a path.
void expectNoMarks(const HeapBuilder& h) {
    for (uint32_t i = 0; i < h.count(); ++i)
        EXPECT_EQ(h.word(i, zvnative::heap::kTypeWord) & zvnative::heap::kMarkBits, 0u) << "element " << i;
}

std::vector<int32_t> sorted(std::vector<int32_t> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST(ObjectPaths, ThroughAnIntermediateObjectToTheRoot) {
    HeapBuilder h;
    // Elements added with type 4 act as roots in these tests. refer(from, to) makes from a
    // referrer of to, and the search runs against that direction, from the object up to a root.
    uint32_t root = h.add(4), x = h.add(1), object = h.add(1), other = h.add(2);
    h.refer(root, x);
    h.refer(x, object);
    h.refer(other, object);  // a referrer that leads nowhere
    h.build();
    EXPECT_EQ(pathsOf(object), (std::vector<int32_t>{int32_t(object), int32_t(x), int32_t(root)}));
    expectNoMarks(h);
}

TEST(ObjectPaths, RootsAndObjectsWithoutReferrersGiveNothing) {
    HeapBuilder h;
    uint32_t root = h.add(4), lonely = h.add(1);
    h.refer(root, lonely);
    uint32_t unreferenced = h.add(2);
    h.build();
    EXPECT_TRUE(pathsOf(root).empty()) << "a root";
    EXPECT_TRUE(pathsOf(unreferenced).empty());
    // The index is far beyond the three elements. It counts as an object without paths, not as an
    // error, since pathsOf also expects a result that is not negative.
    EXPECT_TRUE(pathsOf(9999).empty()) << "outside the table";
}

TEST(ObjectPaths, EveryChainToARootIsFoundThroughCycles) {
    HeapBuilder h;
    uint32_t r1 = h.add(4), r2 = h.add(4);
    uint32_t object = h.add(1), a = h.add(1), b = h.add(1), c = h.add(1), dead = h.add(1);
    h.refer(a, object);
    h.refer(b, object);
    h.refer(dead, object);
    h.refer(r1, a);
    h.refer(a, b);
    h.refer(b, a);  // a cycle between a and b
    h.refer(c, b);
    h.refer(r2, c);
    h.refer(object, dead);  // dead's only referrer is the object itself
    h.build();
    std::vector<int32_t> found = pathsOf(object);
    // dead is missing because its only way on leads back to the object. a and b stay in spite of
    // their cycle, as each also has a way out: a through r1, b through c and r2.
    EXPECT_EQ(sorted(found),
              sorted({int32_t(object), int32_t(a), int32_t(b), int32_t(c), int32_t(r1), int32_t(r2)}));
    // Of the order, only the object's place at the front is required here, so the list is sorted
    // for the comparison above.
    EXPECT_EQ(found.front(), int32_t(object));
    expectNoMarks(h);
}

TEST(ObjectPaths, AChainThroughANodeFoundEarlierIsFoundToo) {
    HeapBuilder h;
    uint32_t root = h.add(4), object = h.add(1), a = h.add(1), b = h.add(1);
    h.refer(root, a);
    h.refer(a, object);
    h.refer(a, b);
    h.refer(b, object);  // object <- b <- a <- root, searched after a has reached the root
    h.build();
    std::vector<int32_t> found = pathsOf(object);
    // The path through a gives object, a, root. b then meets a, already known to reach a root, so
    // b alone is appended: each node is listed once, and the list is not a series of separate
    // paths.
    EXPECT_EQ(found, (std::vector<int32_t>{int32_t(object), int32_t(a), int32_t(root), int32_t(b)}));
    expectNoMarks(h);
}

TEST(ObjectPaths, ADeepChainNeedsNoCallStack) {
    HeapBuilder h;
    uint32_t root = h.add(4);
    uint32_t previous = root, first = 0;
    for (int i = 0; i < 200000; ++i) {
        uint32_t next = h.add(1);
        if (first == 0) first = next;
        h.refer(previous, next);
        previous = next;
    }
    h.build();
    // The 200000 chained objects plus the root. One nested call per link would exhaust an ordinary
    // call stack at this depth.
    EXPECT_EQ(pathsOf(previous).size(), 200001u);
    expectNoMarks(h);
}

TEST(ObjectPaths, TablesLeadingOutsideGiveAnErrorAndNoMarks) {
    HeapBuilder h;
    uint32_t root = h.add(4), x = h.add(1), object = h.add(1);
    h.refer(root, x);
    h.refer(x, object);
    // Layout and selection are separate steps here so that the count can be damaged between them,
    // before the search sees the table.
    h.layOut();
    h.setWord(x, zvnative::heap::kReferrerCountWord, 50);  // more referrers than the sequence holds
    h.select();
    std::vector<int32_t> nodes;
    testing::internal::CaptureStderr();
    EXPECT_EQ(getNodesObject2Roots(object, &nodes), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("outside"), std::string::npos);
    // The error must leave nothing half done: no partial path in the output and, checked next, no
    // marks from the part already searched.
    EXPECT_TRUE(nodes.empty());
    expectNoMarks(h);
}

}  // namespace
