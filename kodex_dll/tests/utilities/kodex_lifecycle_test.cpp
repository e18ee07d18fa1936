// Set-up and tear-down: idempotent in both directions, and a library set up again works like new.
#include <gtest/gtest.h>

#include "JB_LinkList.h"
#include "JB_List.h"
#include "JB_MemoryBuffer.h"
#include "JB_Vector.h"
#include "error_registry.h"
#include "kodex.h"

namespace {

TEST(Lifecycle, LoadingSetsTheLibraryUp) {
    // These pointers are checked without a set-up call in this test, so the library has to be up
    // before it starts.
    EXPECT_NE(JB_LinkList::Node::fsHeap, nullptr);
    EXPECT_NE(JB_LinkList::unused, nullptr);
    EXPECT_NE(JB_List::Node::fsHeap, nullptr);
    EXPECT_NE(JB_Vector::fsHeap, nullptr);
    EXPECT_NE(JB_MemoryBuffer::fsHeap, nullptr);
    EXPECT_FALSE(HasError());
}

TEST(Lifecycle, SecondSetUpKeepsTheLiveHeaps) {
    JB_LinkList list;
    // The list now holds a node from the current heap; a second set-up that replaced the heap
    // would leave that node behind.
    list.append(&list);
    FixedSizeHeap* heap = JB_LinkList::Node::fsHeap;
    initialize_kodex_dll();
    EXPECT_EQ(JB_LinkList::Node::fsHeap, heap) << "objects in use must keep their heap";
    EXPECT_EQ(list.removeHead(), &list);
}

TEST(Lifecycle, TearDownTwiceThenSetUpAgain) {
    char msg[] = "kept";
    // A pending record gives the tear-down something to discard.
    SignalError(-1, msg);
    finalize_kodex_dll();
    EXPECT_EQ(JB_LinkList::Node::fsHeap, nullptr);
    EXPECT_EQ(JB_MemoryBuffer::fsHeap, nullptr);
    EXPECT_FALSE(HasError()) << "the registry goes with the library";
    finalize_kodex_dll();  // nothing left to release; must not touch freed heaps
    // Later tests in the same process use these heaps too, so the library must be up again when
    // this test ends.
    initialize_kodex_dll();
    ASSERT_NE(JB_LinkList::Node::fsHeap, nullptr);
    // The vector is created only after the set-up, since its heap did not exist between the two
    // calls.
    JB_Vector v;
    for (int i = 0; i < 600; ++i) v.append(&v);
    EXPECT_EQ(v.getIndex(599), &v);
    SignalError(-3, msg);
    EXPECT_EQ(JB_ClearLastError().err, -3);
}

}  // namespace
