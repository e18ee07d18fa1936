#include "gc_event_relay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "jvmpi.h"

namespace {

std::mutex delivered_lock;  // guards delivered
std::vector<jint> delivered;

void Record(jint event_type) {
    std::lock_guard<std::mutex> hold(delivered_lock);
    delivered.push_back(event_type);
}

void ExpectAlternatingPairs(size_t pairs) {
    std::lock_guard<std::mutex> hold(delivered_lock);
    ASSERT_EQ(delivered.size(), 2 * pairs);
    for (size_t i = 0; i < delivered.size(); ++i)
        ASSERT_EQ(delivered[i], i % 2 == 0 ? JVMPI_EVENT_GC_START : JVMPI_EVENT_GC_FINISH) << "event " << i;
}

TEST(GcEventRelay, DeliversEveryCollectionAsAStartFinishPairInOrder) {
    delivered.clear();
    GcEventRelay relay;
    relay.start(Record);
    // Collections come faster than delivery, and are reported from a thread that is not the relay's.
    std::thread collector([&] {
        for (int i = 0; i < 2000; ++i) {
            relay.started();
            relay.finished();
        }
    });
    collector.join();
    relay.drainAndStop();
    ExpectAlternatingPairs(2000);
}

std::atomic<bool> gate_open{true};

// Holds the relay inside its first delivery until the test opens the gate.
void RecordBehindGate(jint event_type) {
    while (!gate_open.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Record(event_type);
}

TEST(GcEventRelay, StopDeliversPendingPairsButNoStartWithoutItsFinish) {
    delivered.clear();
    gate_open = false;
    GcEventRelay relay;
    relay.start(RecordBehindGate);
    relay.started();
    relay.finished();
    relay.started();  // the VM dies inside this collection
    std::thread stopper([&] { relay.drainAndStop(); });
    std::this_thread::sleep_for(
        std::chrono::milliseconds(50));  // the stop request is in before the gate opens
    gate_open = true;
    stopper.join();
    std::lock_guard<std::mutex> hold(delivered_lock);
    EXPECT_EQ(delivered, (std::vector<jint>{JVMPI_EVENT_GC_START, JVMPI_EVENT_GC_FINISH}));
}

TEST(GcEventRelay, StopWithoutStartAndRepeatedStartsAreHarmless) {
    GcEventRelay never;
    never.drainAndStop();
    delivered.clear();
    GcEventRelay relay;
    relay.start(Record);
    relay.start(Record);  // one thread only: a second one would deliver each pair twice
    relay.started();
    relay.finished();
    relay.drainAndStop();
    relay.start(Record);  // no restart after stop
    relay.started();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ExpectAlternatingPairs(1);
}

}  // namespace
