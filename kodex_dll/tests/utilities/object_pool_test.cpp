// Object pools: reuse order and the initialize/finalize calls of both flags, whole-container release,
// hand-back to dealloc_func on destruction, and the pool's own recovery point.
#include <gtest/gtest.h>

#include <vector>

#include "FixedSizeHeap.h"
#include "JB_LinkList.h"
#include "JB_List.h"
#include "JB_Vector.h"
#include "ObjectPool.h"
#include "recovery_test_support.h"

namespace {

// Runs ObjectPool against an allocator pair that keeps a log: allocItem counts what the pool
// creates, deallocItem lists what it gives back, and each Item counts the initialize and finalize
// calls it receives in between. The counter and the list are file-wide, so the fixture resets
// them, together with the error registry, before each test. The last tests use a missing allocator
// and allocators that fail, and show that a failure with no recovery point armed ends getObject
// with a null result and one record.
struct Item : Finalizable {
    int initializes = 0;
    int finalizes = 0;
    void initialize() override { ++initializes; }
    void finalize() override { ++finalizes; }
    virtual ~Item() = default;
};

int allocated = 0;
std::vector<void*> deallocated;

void* allocItem() {
    ++allocated;
    // The pool deals in void*, so the conversion to Finalizable* must come first: deallocItem and
    // item() cast back through that same type, and a void* made straight from Item* need not hold
    // the same address.
    return static_cast<Finalizable*>(new Item);
}
void deallocItem(void* p) {
    // Only the address is kept. The object is gone after the next line, so a test may compare
    // these entries but must not read through them.
    deallocated.push_back(p);
    delete static_cast<Item*>(static_cast<Finalizable*>(p));
}
Item* item(void* p) {
    return static_cast<Item*>(static_cast<Finalizable*>(p));
}

class Pool : public ::testing::Test {
  protected:
    void SetUp() override {
        allocated = 0;
        deallocated.clear();
        kodex_test::drainErrors();
    }
};

TEST_F(Pool, ReusesReleasedObjectsAndCallsTheLifeCycleOnlyWhenAsked) {
    struct Case {
        bool initializeOnReuse;
        int finalizesAfterRelease;
        int initializesAfterReuse;
    };
    // With the flag on, two getObject calls leave initializes at 1: the fresh object got no call,
    // the reused one did. With it off, both counters stay at 0.
    const Case cases[] = {{true, 1, 1}, {false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.initializeOnReuse);
        ObjectPool pool(allocItem, deallocItem, c.initializeOnReuse, false);
        void* a = pool.getObject();
        EXPECT_EQ(allocated, 1);
        pool.releaseObject(a);
        EXPECT_EQ(item(a)->finalizes, c.finalizesAfterRelease);
        EXPECT_EQ(pool.getObject(), a) << "a released object is handed out again before a fresh one";
        EXPECT_EQ(item(a)->initializes, c.initializesAfterReuse);
        EXPECT_EQ(allocated, 1);
        // Given back so that the pool holds the object again when it is destroyed at the end of
        // this round.
        pool.releaseObject(a);
        // SetUp runs once per test, not once per case; without this reset the second round would
        // count 2 at its first check.
        allocated = 0;
    }
}

TEST_F(Pool, ReleasingContainersMovesEveryObjectAndEmptiesThem) {
    ObjectPool pool(allocItem, deallocItem, true, true);
    JB_LinkList linked;
    JB_List list;
    JB_Vector vector;
    std::vector<void*> all;
    for (int i = 0; i < 300; ++i) {
        void* o = pool.getObject();
        all.push_back(o);
        // The split is 3 objects in the linked list, 257 in the list and 40 in the vector, which
        // adds up to the 300 free objects expected below.
        if (i < 3)
            linked.append(o);
        else if (i < 260)
            list.append(o);
        else
            vector.append(o);
    }
    pool.releaseList(linked);
    pool.releaseList(list);
    pool.releaseList(static_cast<JB_List&>(vector));
    EXPECT_EQ(linked.getCount(), 0u);
    EXPECT_EQ(list.getCount(), 0u);
    EXPECT_EQ(vector.getCount(), 0u);
    EXPECT_FALSE(vector.hasIndexes());
    EXPECT_EQ(pool.getFreeCount(), 300u);
    for (void* o : all) EXPECT_EQ(item(o)->finalizes, 1) << "finalizeOnRelease finalizes each object once";
    void* again = pool.getObject();
    EXPECT_EQ(again, all[0]) << "objects spliced in from a JB_LinkList come back first";
    pool.releaseObject(again);
}

TEST_F(Pool, DestroyingHandsEveryHeldObjectToDealloc) {
    std::vector<void*> all;
    {
        // The inner scope makes the pool's destructor run before the checks. Two objects return
        // through a container and two singly, so both ways back are covered.
        ObjectPool pool(allocItem, deallocItem, true, false);
        JB_LinkList linked;
        for (int i = 0; i < 4; ++i) all.push_back(pool.getObject());
        linked.append(all[0]);
        linked.append(all[1]);
        pool.releaseList(linked);
        pool.releaseObject(all[2]);
        pool.releaseObject(all[3]);
    }
    // Must be an ASSERT: the indexed reads below would run past the end of a shorter list.
    ASSERT_EQ(deallocated.size(), 4u);
    EXPECT_EQ(deallocated[0], all[0]) << "the linked free list goes first";
    EXPECT_EQ(deallocated[1], all[1]);
    EXPECT_EQ(deallocated[2], all[2]);
    EXPECT_EQ(deallocated[3], all[3]);
}

TEST_F(Pool, PoolWithoutAllocatorRefusesToCreate) {
    ObjectPool pool(nullptr, nullptr, true, true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(pool.getObject(), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("(alloc_func != NULL)"), std::string::npos);
    EXPECT_EQ(kodex_test::takeFailure(), "alloc_func != NULL");
    EXPECT_TRUE(kodex_test::failsCheck([&] { pool.getObject(); }));
}

// An allocator whose construction fails a check deep inside, then would go on with a bad object.
FixedSizeHeap* smallHeap = nullptr;
bool ranPastFailure = false;
// Allocators take no arguments, so they reach their heap and inner pool through these file-wide
// pointers, which the test sets before its first getObject.
ObjectPool* innerPool = nullptr;
void* failingAlloc() {
    smallHeap->allocate(smallHeap->getElementSize() + 1);  // a wrong size: the check fails
    ranPastFailure = true;
    return nullptr;
}
void* nestingAlloc() {
    innerPool->getObject();  // fails inside; must unwind to the outermost operation
    ranPastFailure = true;
    return nullptr;
}

TEST_F(Pool, UnarmedFailureInsideConstructionStopsTheOperation) {
    FixedSizeHeap heap(16, 4, 4);
    smallHeap = &heap;
    ObjectPool failing(failingAlloc, nullptr, true, false);
    ObjectPool nesting(nestingAlloc, nullptr, true, false);
    innerPool = &failing;
    struct Case {
        ObjectPool* pool;
        const char* what;
    };
    const Case cases[] = {{&failing, "direct"}, {&nesting, "nested"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ranPastFailure = false;
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.pool->getObject(), nullptr);
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(ranPastFailure) << "the failed operation must not continue";
        EXPECT_EQ(kodex_test::takeFailure(), "size == fsHeap->getElementSize()");
        // takeFailure has just removed one record, so a second one, say from the outer pool of the
        // nested case, would show up here.
        EXPECT_FALSE(HasError()) << "one failure, one record";
        EXPECT_EQ(in_isValid, 0) << "the library's own recovery point is disarmed on the way out";
        EXPECT_EQ(where_go, nullptr);
    }
}

}  // namespace
