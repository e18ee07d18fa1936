#include "gc_event_relay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

// Runs body on a thread of its own; a body still running after the limit ends the test program,
// since a hung relay cannot be joined.
void FinishesWithin(int seconds, const std::function<void()>& body) {
    std::mutex done_lock;
    std::condition_variable done_signal;
    bool done = false;
    std::thread runner([&] {
        body();
        std::lock_guard<std::mutex> hold(done_lock);
        done = true;
        done_signal.notify_one();
    });
    std::unique_lock<std::mutex> hold(done_lock);
    if (!done_signal.wait_for(hold, std::chrono::seconds(seconds), [&] { return done; })) {
        std::fprintf(stderr, "the relay hung\n");
        std::_Exit(1);
    }
    hold.unlock();
    runner.join();
}

struct UnpairedCase {
    const char* name;
    std::vector<char> arrivals;  // 's' a start, 'f' a finish, as the collector's callbacks report them
    size_t pairs;
};

TEST(GcEventRelay, OnlyWholePairsAreDeliveredAndUnmatchedHalvesAreDropped) {
    const UnpairedCase cases[] = {
        {"finish first: the events came on during a collection", {'f', 's', 'f'}, 1},
        {"two finishes for one start", {'s', 'f', 'f'}, 1},
        {"a start that lost its finish", {'s', 's', 'f'}, 1},
        {"only finishes", {'f', 'f', 'f'}, 0},
        {"a start left open at the end", {'s', 'f', 's'}, 1},
    };
    for (const UnpairedCase& c : cases) {
        SCOPED_TRACE(c.name);
        delivered.clear();
        GcEventRelay relay;
        relay.start(Record);
        FinishesWithin(10, [&] {
            for (char arrival : c.arrivals) arrival == 's' ? relay.started() : relay.finished();
            relay.drainAndStop();
        });
        ExpectAlternatingPairs(c.pairs);
    }
}

TEST(GcEventRelay, AStartIsHeldBackUntilItsFinishArrives) {
    delivered.clear();
    GcEventRelay relay;
    relay.start(Record);
    relay.started();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    {
        std::lock_guard<std::mutex> hold(delivered_lock);
        EXPECT_TRUE(delivered.empty()) << "a receiver holding its locks from the start would wait for ever";
    }
    relay.finished();
    relay.drainAndStop();
    ExpectAlternatingPairs(1);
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
