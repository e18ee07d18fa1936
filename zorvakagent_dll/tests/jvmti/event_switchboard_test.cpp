/*
 * Drives an EventSwitchboard against a fake VM and compares what the board reports with what the
 * VM was told. Calls go from board.set through the FakeVm::apply callback into the set of JVMTI
 * events that are on, which isOn reads back. Several JVMPI events can share one JVMTI event, so
 * the tests follow the sharing through ordered steps, refusals and concurrent toggles.
 */
#include "event_switchboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "jvmpi.h"

namespace {

// Stands in for the VM: the JVMTI events that are on, and any it refuses to switch.
struct FakeVm {
    std::mutex lock;  // guards on and refused
    std::set<int> on;
    std::set<int> refused;
    std::atomic<int> inside{0};  // calls of apply in progress
    std::atomic<bool> overlapped{false};

    bool isOn(jvmtiEvent event) {
        std::lock_guard<std::mutex> hold(lock);
        return on.count(event) != 0;
    }

    static bool apply(void* context, jvmtiEvent event, bool enable) {
        auto* vm = static_cast<FakeVm*>(context);
        // fetch_add returns the count before this call, so anything but 0 means another apply is
        // still running. The counting stays outside the lock: inside it, calls would queue up
        // first and an overlap could never be seen.
        if (vm->inside.fetch_add(1) != 0) vm->overlapped = true;
        bool done;
        {
            std::lock_guard<std::mutex> hold(vm->lock);
            // A refusal works in both directions: a refused event can be switched neither on nor
            // off, and the set stays as it was.
            done = vm->refused.count(event) == 0;
            if (done && enable) vm->on.insert(event);
            if (done && !enable) vm->on.erase(event);
        }
        vm->inside.fetch_sub(1);
        return done;
    }
};

struct Step {
    jint jvmpi;
    bool on;
    std::vector<jvmtiEvent> expected_on;  // the JVMTI events on afterwards, of those the case looks at
    std::vector<jvmtiEvent> expected_off;
};

TEST(EventSwitchboard, AJvmtiEventStaysOnWhileAnyOfItsJvmpiEventsIs) {
    const jvmtiEvent entry = JVMTI_EVENT_METHOD_ENTRY;
    const jvmtiEvent gc_start = JVMTI_EVENT_GARBAGE_COLLECTION_START;
    const jvmtiEvent gc_finish = JVMTI_EVENT_GARBAGE_COLLECTION_FINISH;
    // The steps run in order on one board, so each starts from the state the earlier ones left.
    // For the entry event the number of riders goes 1, 2, 1, 0, and only the last of these turns
    // it off.
    const Step steps[] = {
        {JVMPI_EVENT_METHOD_ENTRY, true, {entry}, {}},
        {JVMPI_EVENT_METHOD_ENTRY2, true, {entry}, {}},
        {JVMPI_EVENT_METHOD_ENTRY, false, {entry}, {}},  // the entry with the receiver still needs it
        {JVMPI_EVENT_METHOD_ENTRY2, false, {}, {entry}},
        {JVMPI_EVENT_GC_FINISH, true, {gc_start, gc_finish}, {}},  // the relay needs both halves
        {JVMPI_EVENT_GC_START, true, {gc_start, gc_finish}, {}},
        {JVMPI_EVENT_GC_FINISH, false, {gc_start, gc_finish}, {}},
        {JVMPI_EVENT_GC_START, false, {}, {gc_start, gc_finish}},
        {JVMPI_EVENT_METHOD_EXIT, true, {JVMTI_EVENT_METHOD_EXIT}, {entry}},
        {JVMPI_EVENT_THREAD_START, true, {JVMTI_EVENT_METHOD_EXIT}, {entry}},  // carried by the provider
    };
    FakeVm vm;
    EventSwitchboard board(FakeVm::apply, &vm);
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "event " << step.jvmpi << (step.on ? " on" : " off"));
        // A failed switch ends the test here, because the later steps would start from the wrong
        // state.
        ASSERT_TRUE(board.set(step.jvmpi, step.on));
        EXPECT_EQ(board.enabled(step.jvmpi), step.on);
        for (jvmtiEvent event : step.expected_on) EXPECT_TRUE(vm.isOn(event)) << event;
        for (jvmtiEvent event : step.expected_off) EXPECT_FALSE(vm.isOn(event)) << event;
    }
}

TEST(EventSwitchboard, ARefusedChangePutsEverythingBack) {
    FakeVm vm;
    vm.refused = {JVMTI_EVENT_GARBAGE_COLLECTION_FINISH};
    EventSwitchboard board(FakeVm::apply, &vm);
    // GC_START needs both collection events and only the finish is refused. The start event must
    // be off afterwards whichever half the board asks for first.
    EXPECT_FALSE(board.set(JVMPI_EVENT_GC_START, true));
    EXPECT_FALSE(board.enabled(JVMPI_EVENT_GC_START));
    EXPECT_FALSE(vm.isOn(JVMTI_EVENT_GARBAGE_COLLECTION_START)) << "the half already switched goes back";

    vm.refused = {JVMTI_EVENT_METHOD_ENTRY};
    EXPECT_FALSE(board.set(JVMPI_EVENT_METHOD_ENTRY, true));
    EXPECT_FALSE(board.enabled(JVMPI_EVENT_METHOD_ENTRY));
    // The same board is kept, so a rider wrongly left over from the refused try could make this
    // call skip the VM, which the isOn check would then show.
    vm.refused.clear();
    EXPECT_TRUE(board.set(JVMPI_EVENT_METHOD_ENTRY, true)) << "a later try is not held up by the refusal";
    EXPECT_TRUE(vm.isOn(JVMTI_EVENT_METHOD_ENTRY));
}

TEST(EventSwitchboard, RequestOnlyAndUnknownEventsCannotBeSwitched) {
    FakeVm vm;
    EventSwitchboard board(FakeVm::apply, &vm);
    // The plain numbers are written as jint{...} because a braced list in a range-for must have
    // elements of one type.
    for (jint event : {JVMPI_EVENT_HEAP_DUMP, JVMPI_EVENT_MONITOR_DUMP, jint{999}, jint{-1}, jint{7}}) {
        jvmtiCapabilities caps;
        EXPECT_FALSE(EventSwitchboard::switchable(event)) << event;
        EXPECT_FALSE(EventSwitchboard::capabilitiesFor(event, &caps)) << event;
        EXPECT_FALSE(board.set(event, true)) << event;
        EXPECT_FALSE(board.enabled(event)) << event;
    }
    EXPECT_TRUE(vm.on.empty());
}

TEST(EventSwitchboard, TheReceiverEntryNeedsTheLocalsAsWellAsEntries) {
    jvmtiCapabilities caps;
    ASSERT_TRUE(EventSwitchboard::capabilitiesFor(JVMPI_EVENT_METHOD_ENTRY2, &caps));
    EXPECT_TRUE(caps.can_generate_method_entry_events && caps.can_access_local_variables);
    // caps still holds the bits of the query before, so the check below also needs this call to
    // clear the local variable bit and not just add its own.
    ASSERT_TRUE(EventSwitchboard::capabilitiesFor(JVMPI_EVENT_METHOD_ENTRY, &caps));
    EXPECT_FALSE(caps.can_access_local_variables) << "plain entries must not slow compiled code";
}

// Riders of shared JVMTI events toggled from many threads at once: the VM is never asked twice at a
// time, and when the threads are done each JVMTI event is exactly the union of its riders.
TEST(EventSwitchboard, ConcurrentTogglesEndInTheUnionOfTheRiders) {
    FakeVm vm;
    EventSwitchboard board(FakeVm::apply, &vm);
    const jint riders[] = {JVMPI_EVENT_METHOD_ENTRY, JVMPI_EVENT_METHOD_ENTRY2, JVMPI_EVENT_GC_START,
                           JVMPI_EVENT_GC_FINISH, JVMPI_EVENT_METHOD_EXIT};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 8; ++t) {
        // t is copied because the loop changes it while the thread runs. The rest is captured by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            // Seeds 1 to 8 give each thread its own repeatable sequence. Seed 0 would be replaced
            // by 1, making two threads draw the same numbers.
            std::minstd_rand random(t + 1);
            for (int i = 0; i < 2000; ++i) board.set(riders[random() % 5], random() % 2 == 0);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_FALSE(vm.overlapped) << "the VM was asked to switch two events at once";
    // The final state depends on how the threads interleave, so the expected values come from the
    // board itself. If METHOD_ENTRY ends off and METHOD_ENTRY2 on, the JVMTI entry event must be
    // on.
    bool entry = board.enabled(JVMPI_EVENT_METHOD_ENTRY) || board.enabled(JVMPI_EVENT_METHOD_ENTRY2);
    bool gc = board.enabled(JVMPI_EVENT_GC_START) || board.enabled(JVMPI_EVENT_GC_FINISH);
    EXPECT_EQ(vm.isOn(JVMTI_EVENT_METHOD_ENTRY), entry);
    EXPECT_EQ(vm.isOn(JVMTI_EVENT_GARBAGE_COLLECTION_START), gc);
    EXPECT_EQ(vm.isOn(JVMTI_EVENT_GARBAGE_COLLECTION_FINISH), gc);
    EXPECT_EQ(vm.isOn(JVMTI_EVENT_METHOD_EXIT), board.enabled(JVMPI_EVENT_METHOD_EXIT));
}

}  // namespace
