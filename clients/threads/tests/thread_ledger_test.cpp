// The threads client's ledger: blocked and waited times per thread and per monitor from the event
// order the agent delivers, open blocks counted up to the report, clearing, and many threads at once.
#include "thread_ledger.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using zvthreads::Site;
using zvthreads::ThreadLedger;
using zvthreads::ThreadReport;

// The ledger is fed nanoseconds and reports milliseconds, so an event at 10 * kMs counts as 10 in
// the expectations.
const uint64_t kMs = 1000000;  // nanoseconds

Site siteOf(int32_t method, int32_t line) {
    Site s;
    s.frames = 1;
    s.methodNumbers[0] = method;
    s.lines[0] = line;
    return s;
}

// Stands in for real method names: siteOf(7, 12) reads "m7:12", and a site without frames gives an
// empty text.
std::string describe(const Site& s) {
    return s.frames == 0 ? "" : "m" + std::to_string(s.methodNumbers[0]) + ":" + std::to_string(s.lines[0]);
}

// Only the addresses matter, as distinct keys; the values are not read.
int a, b, c;  // thread keys
const void* kA = &a;
const void* kB = &b;
const void* kC = &c;

TEST(ThreadLedger, BooksBlockedAndWaitedTimeOnThreadsAndMonitors) {
    ThreadLedger ledger(0);
    ledger.threadStarted(kA, "alpha", "main", 1 * kMs);
    ledger.threadStarted(kB, "beta", "main", 2 * kMs);
    ledger.contendedEnter(kB, 0x10, siteOf(7, 12), 10 * kMs);
    // Beta is blocked from 10 to 40, which is 30 ms. Alpha's later block from 50 to 55 adds 5, so
    // the monitor totals 35.
    ledger.contendedEntered(kB, 0x10, 40 * kMs);
    ledger.contendedEnter(kA, 0x10, siteOf(8, 99), 50 * kMs);  // the monitor keeps its first site
    ledger.contendedEntered(kA, 0x10, 55 * kMs);
    ledger.waitStarted(kA, 0x20, siteOf(9, 3), 60 * kMs);
    ledger.waitEnded(kA, 0x20, 160 * kMs);
    ledger.threadEnded(kB, 200 * kMs);

    ThreadReport r = ledger.report("exit", 300 * kMs, describe);
    EXPECT_DOUBLE_EQ(r.elapsedMs, 300);
    ASSERT_EQ(r.threads.size(), 2u);
    EXPECT_EQ(r.threads[0].name, "alpha");
    EXPECT_DOUBLE_EQ(r.threads[0].blockedMs, 5);
    EXPECT_DOUBLE_EQ(r.threads[0].waitedMs, 100);
    EXPECT_EQ(r.threads[0].waits, 1u);
    EXPECT_DOUBLE_EQ(r.threads[0].endedMs, -1) << "alpha is still alive";
    EXPECT_DOUBLE_EQ(r.threads[1].blockedMs, 30);
    EXPECT_DOUBLE_EQ(r.threads[1].startedMs, 2);
    EXPECT_DOUBLE_EQ(r.threads[1].endedMs, 200);

    ASSERT_EQ(r.monitors.size(), 2u);
    const zvthreads::MonitorLine& lock = r.monitors[0];  // most blocked on first
    EXPECT_EQ(lock.object, 0x10u);
    EXPECT_EQ(lock.where, "m7:12");
    EXPECT_EQ(lock.contentions, 2u);
    EXPECT_DOUBLE_EQ(lock.blockedMs, 35);
    ASSERT_EQ(lock.blocked.size(), 2u);
    // Alpha comes first although beta blocked earlier and longer, so these entries follow neither
    // event order nor time.
    EXPECT_EQ(lock.blocked[0].thread, 0u);
    EXPECT_DOUBLE_EQ(lock.blocked[0].ms, 5);
    EXPECT_DOUBLE_EQ(lock.blocked[1].ms, 30);
    EXPECT_EQ(r.monitors[1].where, "m9:3");
    EXPECT_DOUBLE_EQ(r.monitors[1].waitedMs, 100);
}

TEST(ThreadLedger, OpenBlocksCountUpToTheReportWithoutClosing) {
    ThreadLedger ledger(0);
    ledger.threadStarted(kA, "alpha", "main", 0);
    ledger.contendedEnter(kA, 0x10, siteOf(1, 1), 10 * kMs);
    ledger.waitStarted(kB, 0x20, Site(), 20 * kMs);  // a thread first seen in a monitor event
    // The block opened at 10 is still open at 30 and counts 20 so far; the report at 50 must then
    // give 40, measured again from 10.
    EXPECT_DOUBLE_EQ(ledger.report("snapshot", 30 * kMs, describe).threads[0].blockedMs, 20);
    ThreadReport later = ledger.report("snapshot", 50 * kMs, describe);
    EXPECT_DOUBLE_EQ(later.threads[0].blockedMs, 40) << "the first report did not close the block";
    EXPECT_DOUBLE_EQ(later.threads[1].waitedMs, 30);
    EXPECT_EQ(later.threads[1].name, "") << "no start was seen";
    ledger.contendedEntered(kA, 0x10, 60 * kMs);
    // The block ended at 60, so it stays at 50 ms even though the report is made at 90.
    EXPECT_DOUBLE_EQ(ledger.report("exit", 90 * kMs, describe).threads[0].blockedMs, 50);
}

TEST(ThreadLedger, UnmatchedEventsChangeNothingTheyShouldNot) {
    ThreadLedger ledger(0);
    ledger.contendedEntered(kA, 0x10, 5 * kMs);  // an entered without its enter
    ledger.waitEnded(kA, 0x20, 5 * kMs);
    ledger.contendedEnter(kA, 0x10, Site(), 10 * kMs);
    ledger.contendedEntered(kA, 0x11, 20 * kMs);  // another monitor's: the block stays open
    ThreadReport r = ledger.report("exit", 30 * kMs, describe);
    // Open from 10 to the report at 30. Had the event for 0x11 closed it at 20, this would be 10.
    EXPECT_DOUBLE_EQ(r.threads[0].blockedMs, 20);
    EXPECT_EQ(r.threads[0].waits, 0u);
    // Only 0x10 is listed: the unmatched events for 0x20 and 0x11 must not create monitors.
    EXPECT_EQ(r.monitors.size(), 1u);
}

TEST(ThreadLedger, ClearForgetsFiguresButKeepsThreadsAndOpenBlocks) {
    ThreadLedger ledger(0);
    ledger.threadStarted(kA, "alpha", "g", 0);
    ledger.contendedEnter(kA, 0x10, Site(), 10 * kMs);
    ledger.contendedEntered(kA, 0x10, 20 * kMs);
    ledger.threadStarted(kC, "gamma", "g", 0);
    ledger.contendedEnter(kC, 0x10, Site(), 25 * kMs);
    // Alpha's block is finished by now and gamma's has been open since 25, so the clear meets one
    // of each.
    ledger.clear(30 * kMs);
    ThreadReport r = ledger.report("snapshot", 40 * kMs, describe);
    ASSERT_EQ(r.threads.size(), 2u);
    EXPECT_DOUBLE_EQ(r.threads[0].blockedMs, 0);
    EXPECT_EQ(r.threads[0].contentions, 0u);
    // Counted from the clear at 30 to the report at 40; from the original start at 25 it would be
    // 15.
    EXPECT_DOUBLE_EQ(r.threads[1].blockedMs, 10) << "gamma's block goes on from the clear";
    ASSERT_EQ(r.monitors.size(), 1u);
    // Gamma's open block is counted again after the clear, while alpha's finished one is gone.
    EXPECT_EQ(r.monitors[0].contentions, 1u);
}

TEST(ThreadLedger, ManyThreadsAtOnceLoseNoEvent) {
    ThreadLedger ledger(0);
    const int kThreads = 8, kRounds = 2000;
    // Sized before the threads start, so the element addresses used as keys do not move.
    std::vector<int> keys(kThreads);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            const void* key = &keys[t];
            ledger.threadStarted(key, "w" + std::to_string(t), "g", 0);
            for (int i = 0; i < kRounds; ++i) {
                uint64_t at = static_cast<uint64_t>(i) * 10;
                // Alternating between two monitors makes all the threads update the same two
                // entries at once.
                ledger.contendedEnter(key, 0x10 + (i % 2), siteOf(1, 1), at);
                ledger.contendedEntered(key, 0x10 + (i % 2), at + 3);
            }
            ledger.threadEnded(key, kRounds * 10);
        });
    }
    // The report is taken only after the joins, when all events have been delivered.
    for (std::thread& w : workers) w.join();
    ThreadReport r = ledger.report("exit", kRounds * 10, describe);
    ASSERT_EQ(r.threads.size(), static_cast<size_t>(kThreads));
    uint32_t contentions = 0;
    for (const zvthreads::MonitorLine& m : r.monitors) contentions += m.contentions;
    // 8 threads with 2000 rounds each give 16000 contentions over the two monitors together.
    EXPECT_EQ(contentions, static_cast<uint32_t>(kThreads * kRounds));
    // Each round blocks for 3 ns, so a thread reaches 6000 ns, or 0.006 ms.
    for (const zvthreads::ThreadLine& t : r.threads) EXPECT_DOUBLE_EQ(t.blockedMs, kRounds * 3 / 1e6);
}

}  // namespace
