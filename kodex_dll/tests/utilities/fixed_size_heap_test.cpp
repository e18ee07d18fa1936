// Fixed-size heaps: element steps, last-freed-first reuse, buffer growth by capacity then increment.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>
#include <vector>

#include "FixedSizeHeap.h"
#include "JB_LinkList.h"
#include "JB_List.h"
#include "recovery_test_support.h"

namespace {

TEST(FixedSizeHeap, ElementsAreAtLeastEightBytesApart) {
    struct Case {
        uint32_t size;
        uint32_t step;
    };
    // The step is the size rounded up to a multiple of 8, with 8 as the least: 1 gives 8, 20 gives
    // 24, 65 gives 72.
    const Case cases[] = {{1, 8}, {8, 8}, {20, 24}, {24, 24}, {65, 72}};
    for (const Case& c : cases) {
        // Room for four elements in the first buffer means both allocations come from it, so their
        // distance is the step.
        FixedSizeHeap heap(c.size, 4, 4);
        char* a = static_cast<char*>(heap.allocate());
        char* b = static_cast<char*>(heap.allocate());
        EXPECT_EQ(heap.getAlignedSize(), c.step) << c.size;
        EXPECT_EQ(b - a, static_cast<long>(c.step)) << c.size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u) << c.size;
    }
}

TEST(FixedSizeHeap, LastFreedIsFirstReused) {
    FixedSizeHeap heap(16, 8, 8);
    void* a = heap.allocate();
    void* b = heap.allocate();
    heap.deallocate(a);
    heap.deallocate(b);
    // Only elements that were handed out and returned count as free. After both are taken again
    // the count is 0, although six of the first eight were never used.
    EXPECT_EQ(heap.getFreeCount(), 2u);
    EXPECT_EQ(heap.allocate(), b);
    EXPECT_EQ(heap.allocate(), a);
    EXPECT_EQ(heap.getFreeCount(), 0u);
}

TEST(FixedSizeHeap, GrowsByCapacityFirstThenByIncrement) {
    FixedSizeHeap heap(8, 3, 2);
    EXPECT_EQ(heap.getBufferCount(), 1u) << "the first buffer is made with the heap";
    std::set<void*> seen;
    // Buffers after n allocations: 3 fit the first, then 2 per buffer.
    const uint32_t expected[] = {1, 1, 1, 2, 2, 3, 3, 4};
    for (uint32_t want : expected) {
        // The set's insert reports false for an address seen before, which would mean one element
        // was handed out twice.
        EXPECT_TRUE(seen.insert(heap.allocate()).second) << "every element is distinct";
        EXPECT_EQ(heap.getBufferCount(), want);
    }
}

TEST(FixedSizeHeap, WrongSizeIsRefused) {
    FixedSizeHeap heap(20, 2, 2);
    testing::internal::CaptureStderr();
    // For size 20 the step is 24, yet a request must name 20, the size the heap was made with.
    EXPECT_EQ(heap.allocate(24), nullptr) << "the aligned size is not the element size";
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(kodex_test::takeFailure(), "size == fsHeap->getElementSize()");
    EXPECT_NE(heap.allocate(20), nullptr);
}

TEST(FixedSizeHeap, UnusableShapesAreRefusedButTheHeapStaysSafe) {
    struct Case {
        uint32_t size;
        uint32_t capacity;
        const char* condition;
    };
    const Case cases[] = {{0, 4, "alignedSize >= sizeof(void*)"}, {16, 0, "capacity > 0"}};
    for (const Case& c : cases) {
        // The shape is built once under failsCheck and then again outside it, so that the second
        // heap survives its refusal and can be used.
        EXPECT_TRUE(kodex_test::failsCheck([&] { FixedSizeHeap heap(c.size, c.capacity, 4); }))
            << c.condition;
        testing::internal::CaptureStderr();
        FixedSizeHeap heap(c.size, c.capacity, 4);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(kodex_test::takeFailure(), c.condition);
        char* a = static_cast<char*>(heap.allocate());
        char* b = static_cast<char*>(heap.allocate());
        // The absolute value is taken because b may lie at the lower address.
        EXPECT_GE(std::labs(b - a), 8) << "elements never overlap, even in a refused shape";
    }
}

TEST(FixedSizeHeap, RepeatedModelsStayAtTheHighWaterMark) {
    // Build and drop many lists in turn: their nodes recycle, so the node heaps stop growing.
    uint32_t linkBuffers = 0;
    uint32_t listBuffers = 0;
    // The node heaps are shared by the whole process, so a leak of nodes in any round would show
    // as more buffers at the end.
    for (int round = 0; round < 50; ++round) {
        JB_LinkList* linked = new JB_LinkList;
        JB_List* list = new JB_List;
        // A linked list needs one node for each of the 30000 elements, a JB_List only 118, as each
        // of its nodes has 256 slots.
        for (int i = 0; i < 30000; ++i) {
            linked->append(&round);
            list->append(&round);
        }
        delete linked;
        delete list;
        // The first round may still grow the heaps, so the reference counts are read after it.
        // They are not fixed numbers because other tests may have grown the same heaps already.
        if (round == 0) {
            linkBuffers = JB_LinkList::Node::fsHeap->getBufferCount();
            listBuffers = JB_List::Node::fsHeap->getBufferCount();
            EXPECT_GE(linkBuffers, 3u) << "30000 nodes need more than the first 10000";
        }
    }
    EXPECT_EQ(JB_LinkList::Node::fsHeap->getBufferCount(), linkBuffers);
    EXPECT_EQ(JB_List::Node::fsHeap->getBufferCount(), listBuffers);
}

}  // namespace
