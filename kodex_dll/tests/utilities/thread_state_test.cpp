// The library's state per thread: heaps, pools, the error registry and the recovery point of one thread
// are not another's; a thread that ends hands its state back to the next one; set-up and tear-down reach
// every thread's state; a model may move to another thread and be released there.
#include "thread_state.h"

#include <gtest/gtest.h>
#include <setjmp.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "JB_ClassInfo.h"
#include "JB_Code.h"
#include "JB_LinkList.h"
#include "JB_MemoryBuffer.h"
#include "JB_Vector.h"
#include "class_file_builder.h"
#include "error_registry.h"
#include "kodex.h"
#include "recovery_point.h"
#include "recovery_test_support.h"

namespace {

// Shows that names which look global, such as JB_LinkList::Node::fsHeap or where_go, stand for the
// calling thread's own state, by using them on a second thread and comparing what both threads
// saw. That state is set up on first use and passed on when its thread ends, while
// finalize_kodex_dll and initialize_kodex_dll also reach a thread that is still running. This
// helper joins before it returns, so the tests can read captured locals without a lock; the
// tear-down test needs both threads alive and takes turns through a step counter instead.
template <class F>
void onOtherThread(F f) {
    std::thread t(f);
    t.join();
}

// Builds a minimal class file in memory with one method. The bytes are copied into chars because
// the JB_ClassInfo constructor is handed a char pointer.
std::vector<char> smallClass() {
    kodex_test::ClassBuilder b("t/Moved");
    kodex_test::MethodSpec m;
    m.descriptor = "()V";
    m.code = {0x00, 0xb1};  // nop, return
    b.addMethod(m);
    const std::vector<uint8_t> bytes = b.build();
    return std::vector<char>(bytes.begin(), bytes.end());
}

TEST(ThreadState, EachThreadHasItsOwnHeapsAndPools) {
    FixedSizeHeap* mainHeap = JB_LinkList::Node::fsHeap;
    ObjectPool* mainPool = JB_Code::instrPool;
    ASSERT_NE(mainHeap, nullptr);
    // Taken before the other thread starts, so that any growth caused by its list would show up as
    // a difference at the end.
    const uint32_t mainBuffers = JB_LinkList::Node::fsHeap->getBufferCount();
    FixedSizeHeap* otherHeap = nullptr;
    ObjectPool* otherPool = nullptr;
    uint32_t otherBuffers = 0;
    onOtherThread([&] {
        otherHeap = JB_LinkList::Node::fsHeap;
        otherPool = JB_Code::instrPool;
        JB_LinkList list;
        // The list's own address is just a handy non-null element; what counts is the number of
        // nodes, enough to need more than one buffer.
        for (int i = 0; i < 25000; ++i) list.append(&list);  // grows this thread's node heap only
        otherBuffers = JB_LinkList::Node::fsHeap->getBufferCount();
    });
    EXPECT_NE(otherHeap, nullptr) << "a thread's first use sets its state up";
    EXPECT_NE(otherHeap, mainHeap);
    EXPECT_NE(otherPool, mainPool);
    EXPECT_EQ(JB_LinkList::Node::fsHeap, mainHeap);
    EXPECT_GT(otherBuffers, 1u);
    EXPECT_EQ(JB_LinkList::Node::fsHeap->getBufferCount(), mainBuffers)
        << "the other thread's list nodes came from its own heap";
}

TEST(ThreadState, ErrorsAndTheRecoveryPointBelongToTheirThread) {
    kodex_test::drainErrors();
    char msg[] = "main's";
    SignalError(-5, msg);
    // No setjmp fills this buffer: it serves only as an address to compare. No check may fail on
    // this thread until the recovery point is disarmed, as a jump through it would be undefined.
    jmp_buf env;
    JB_setJumpenv(&env);
    // Each flag starts at the opposite of the expected value, so a lambda that never ran could not
    // pass the checks.
    bool otherSawError = true, otherArmed = true, otherCaught = false;
    std::string otherCondition;
    onOtherThread([&] {
        otherSawError = HasError() != 0;
        otherArmed = kodex::recoveryArmed();
        char wrong[] = "a warning number as an error";
        // The number 5 breaks the rule that errors are negative, so this fails inside SignalError
        // on the other thread while main's recovery point is armed.
        otherCondition = kodex_test::failedCondition([&] { SignalError(5, wrong); });
        otherCaught = true;
    });
    EXPECT_FALSE(otherSawError);
    EXPECT_FALSE(otherArmed);
    EXPECT_TRUE(otherCaught);
    EXPECT_EQ(otherCondition, "err < 0") << "the failure landed in the other thread's own recovery point";
    EXPECT_EQ(where_go, static_cast<void*>(&env)) << "main's recovery point is untouched";
    JB_setJumpenv(nullptr);
    ASSERT_TRUE(HasError());
    EXPECT_EQ(JB_ClearLastError().err, -5) << "the other thread's failure left no record here";
    EXPECT_FALSE(HasError());
}

TEST(ThreadState, AnEndedThreadsStateGoesToTheNextThreadWithoutItsRecords) {
    kodex::ThreadState* first = nullptr;
    onOtherThread([&] {
        // Touching the heap comes before reading JB_currentThreadState, because a new thread has
        // no state until its first use.
        EXPECT_NE(JB_Vector::fsHeap.get(), nullptr);  // the first use attaches
        first = JB_currentThreadState;
        char msg[] = "left behind";
        SignalError(-7, msg);
    });
    kodex::ThreadState* second = nullptr;
    bool recordsLeft = true;
    FixedSizeHeap* heap = nullptr;
    onOtherThread([&] {
        recordsLeft = HasError() != 0;
        second = JB_currentThreadState;
        heap = JB_Vector::fsHeap;
    });
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first) << "the state was handed back and reused";
    EXPECT_FALSE(recordsLeft);
    EXPECT_NE(heap, nullptr) << "handed back set up";
}

TEST(ThreadState, SetUpAndTearDownReachEveryThreadsState) {
    // A thread that stays alive across the library's tear-down and set-up.
    std::mutex m;
    std::condition_variable cv;
    // Guarded by m. The worker sets 1 once it has seen its heap, 3 after looking at the emptied
    // state and 5 when done; the main thread sets 2 after the tear-down and 4 after the set-up.
    int step = 0;
    FixedSizeHeap* before = nullptr;
    // A non-null marker, so that the null expected at the end can only come from the worker's own
    // read.
    FixedSizeHeap* afterTearDown = reinterpret_cast<FixedSizeHeap*>(1);
    FixedSizeHeap* afterSetUp = nullptr;
    std::thread t([&] {
        std::unique_lock<std::mutex> lock(m);
        before = JB_MemoryBuffer::fsHeap;
        step = 1;
        cv.notify_all();
        // Waiting releases the mutex so the main thread can go on, and the condition on step
        // guards against spurious wake-ups.
        cv.wait(lock, [&] { return step == 2; });
        afterTearDown = JB_MemoryBuffer::fsHeap;
        step = 3;
        cv.notify_all();
        cv.wait(lock, [&] { return step == 4; });
        afterSetUp = JB_MemoryBuffer::fsHeap;
        JB_Vector v;
        // At 256 elements to a node, 600 take three nodes, so the refilled state has to supply
        // several nodes and an index.
        for (int i = 0; i < 600; ++i) v.append(&v);
        step = 5;
        cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return step == 1; });
    // Runs while this thread holds m and the worker sits in its wait, so the worker cannot use its
    // state during the tear-down.
    finalize_kodex_dll();
    step = 2;
    cv.notify_all();
    cv.wait(lock, [&] { return step == 3; });
    initialize_kodex_dll();
    step = 4;
    cv.notify_all();
    cv.wait(lock, [&] { return step == 5; });
    lock.unlock();
    t.join();
    EXPECT_NE(before, nullptr);
    EXPECT_EQ(afterTearDown, nullptr) << "tear-down emptied the living thread's state too";
    EXPECT_NE(afterSetUp, nullptr) << "set-up filled it again";
    EXPECT_NE(JB_MemoryBuffer::fsHeap, nullptr);
}

TEST(ThreadState, AModelMadeOnOneThreadIsReleasedOnAnother) {
    std::vector<char> bytes = smallClass();
    JB_ClassInfo* model = nullptr;
    onOtherThread([&] {
        model = new JB_ClassInfo(static_cast<long>(bytes.size()), bytes.data(), true);
        ASSERT_NE(model, nullptr);
        ASSERT_TRUE(model->isValid());
    });
    // Repeated here because an ASSERT inside the lambda leaves only the lambda, not the test.
    ASSERT_NE(model, nullptr);
    unsigned long length = model->getWriteLength();
    EXPECT_EQ(length, bytes.size());
    delete model;  // its parts go to this thread's pools
    // The other thread's state (handed back) and this one still tear down and set up cleanly.
    finalize_kodex_dll();
    initialize_kodex_dll();
    // Parses the same bytes again after the restart, to show that this thread's state still works
    // after taking in parts made elsewhere.
    JB_ClassInfo again(static_cast<long>(bytes.size()), bytes.data(), true);
    EXPECT_TRUE(again.isValid());
}

}  // namespace
