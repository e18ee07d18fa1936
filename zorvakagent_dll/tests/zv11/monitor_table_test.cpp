// The classic VM's monitor table: thread lists with their inline and expanded forms, the sweep of idle
// monitors with record reuse, and the dump's byte layout.
#include "monitor_table.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

namespace {

// Owner and entry count default to zero, so a call that leaves them out reports an unowned
// monitor.
ClassicMonitorInfo info(uintptr_t monitor, uintptr_t thread, uintptr_t owner = 0, int32_t entries = 0) {
    return ClassicMonitorInfo{monitor, thread, owner, entries};
}

// Copies the list in stored order, so comparisons check positions as well as members. The accessor
// is asked anew on each call because the list moves when the record expands.
std::vector<uintptr_t> contenders(const HashedMonitor* m) {
    return std::vector<uintptr_t>(m->contendedThreads(), m->contendedThreads() + m->contendedCount);
}

std::vector<uintptr_t> waiters(const HashedMonitor* m) {
    return std::vector<uintptr_t>(m->waitingThreads(), m->waitingThreads() + m->waitingCount);
}

TEST(MonitorTable, ThirdContenderMovesBothListsIntoTheBlock) {
    monitor_table_t table;
    // Both waiters go in first, so the waiting list already has content when the third contender
    // forces the move.
    table.wait(info(7, 100));
    table.wait(info(7, 101));
    table.enter(info(7, 1, 50, 1));
    table.enter(info(7, 2, 50, 1));
    // Fetching a record also stores the owner and entry count passed in, so the lookup repeats 50
    // and 1. Thread 0 joins neither list.
    HashedMonitor* m = table.findOrCreate(info(7, 0, 50, 1));
    EXPECT_EQ(m->expanded, 0) << "two threads per list fit inline";
    table.enter(info(7, 3, 50, 1));
    // The pointer fetched before the expansion still serves: the lists move, the record stays
    // where it is.
    EXPECT_EQ(m->expanded, 1);
    EXPECT_EQ(contenders(m), (std::vector<uintptr_t>{1, 2, 3}));
    EXPECT_EQ(waiters(m), (std::vector<uintptr_t>{100, 101})) << "the waiting list survives the move";
    EXPECT_EQ(m->waitingThreads(), m->contendedThreads() + kMonitorListLimit)
        << "one block, waiting after 1024";
    EXPECT_EQ(table.count, 1u);
}

TEST(MonitorTable, ListsStopAtTheirLimit) {
    monitor_table_t table;
    // Identifiers run from 1 to 1025 in slot order, so slot 1023 must hold 1024, and 1025 finds
    // the list full.
    for (uintptr_t t = 1; t <= kMonitorListLimit + 1; t++) table.enter(info(9, t));
    HashedMonitor* m = table.findOrCreate(info(9, 0));
    EXPECT_EQ(m->contendedCount, kMonitorListLimit) << "the 1025th contender is ignored";
    EXPECT_EQ(m->contendedThreads()[kMonitorListLimit - 1], static_cast<uintptr_t>(kMonitorListLimit));
    EXPECT_EQ(m->waitingCount, 0) << "the full contended list did not spill into the waiting one";
}

TEST(MonitorTable, RemovalMovesTheLastThreadIntoTheGap) {
    struct Case {
        std::vector<uintptr_t> before;
        uintptr_t leaving;
        std::vector<uintptr_t> after;
    };
    // Order is not kept on removal. When 2 leaves {1, 2, 3, 4}, the last thread, 4, takes slot 1
    // and the count drops to three; when 4 itself leaves, the list just gets shorter. Cases of
    // three or four threads run on the expanded form, those of two or fewer on the inline one.
    const Case cases[] = {
        {{1, 2, 3, 4}, 2, {1, 4, 3}},
        {{1, 2, 3, 4}, 4, {1, 2, 3}},
        {{1, 2}, 1, {2}},
        {{1, 2, 3}, 9, {1, 2, 3}},  // not on the list: unchanged
        {{}, 1, {}},
    };
    for (const Case& c : cases) {
        monitor_table_t table;
        for (uintptr_t t : c.before) table.enter(info(5, t));
        // A contended entry takes the thread off the contended list. The waiting list is tested on
        // a monitor of its own, 6, so that neither list affects the other.
        table.entered(info(5, c.leaving), true);
        for (uintptr_t t : c.before) table.wait(info(6, t));
        table.waited(info(6, c.leaving));
        EXPECT_EQ(contenders(table.findOrCreate(info(5, 0))), c.after) << "leaving " << c.leaving;
        EXPECT_EQ(waiters(table.findOrCreate(info(6, 0))), c.after) << "leaving " << c.leaving;
    }
}

TEST(MonitorTable, EventsKeepOwnerAndCountsAsTheVMReportsThem) {
    monitor_table_t table;
    table.enter(info(3, 1, 42, 2));
    HashedMonitor* m = table.findOrCreate(info(3, 1, 42, 2));
    // Thread 1 becomes the owner yet stays listed as a contender, because only the contended flag
    // triggers the removal.
    table.entered(info(3, 1, 1, 1), false);
    EXPECT_EQ(contenders(m), std::vector<uintptr_t>{1}) << "an uncontended entry leaves the list alone";
    EXPECT_EQ(m->owner, 1u);
    EXPECT_EQ(m->entryCount, 1);
    // The event still names thread 1 as owner with one entry, but a wait stores zero for both.
    table.wait(info(3, 1, 1, 1));
    EXPECT_EQ(m->owner, 0u) << "a waiter gives the monitor up";
    EXPECT_EQ(m->entryCount, 0);
    // Gives the monitor an owner again, so that the unowned event has something to clear.
    table.entered(info(3, 5, 5, 1), false);
    table.unowned(3);
    EXPECT_EQ(m->owner, 0u);
    EXPECT_EQ(m->entryCount, 0);
    // Unowned does not create a record for an unknown identifier, so the count below stays at one.
    table.unowned(12345);  // unknown monitors are ignored
    EXPECT_EQ(table.count, 1u);
}

TEST(MonitorTable, SweepDropsIdleMonitorsAndReusesTheirRecords) {
    // The first three creations stay within the threshold. The fourth exceeds it while three
    // monitors sit in two chains, so both conditions for a sweep hold. The free limit of ten
    // leaves room for both swept records.
    monitor_table_t table(/*chains=*/2, /*sweepThreshold=*/3, /*freeLimit=*/10);
    table.entered(info(1, 1, 0, 0), false);  // idle
    HashedMonitor* idle = table.findOrCreate(info(1, 0));
    // It has no owner, but one listed contender is enough to keep a monitor through the sweep.
    table.enter(info(2, 9));                 // busy: a contender
    table.entered(info(3, 1, 0, 0), false);  // idle
    HashedMonitor* otherIdle = table.findOrCreate(info(3, 0));
    ASSERT_EQ(table.count, 3u);
    // The fourth creation passes the threshold with more monitors than chains: sweep first.
    HashedMonitor* fresh = table.findOrCreate(info(4, 0, 7, 1));
    EXPECT_EQ(table.count, 2u) << "monitors 1 and 3 were swept, 2 and the new 4 remain";
    EXPECT_EQ(table.lookup(1), nullptr);
    EXPECT_EQ(table.lookup(3), nullptr);
    ASSERT_NE(table.lookup(2), nullptr);
    EXPECT_EQ(table.creations, 1) << "the count restarts after a sweep";
    EXPECT_EQ(table.freeCount, 1) << "one swept bucket reused, one left";
    // Either record will do, since the test does not fix the order in which swept records are
    // handed out again.
    EXPECT_TRUE(fresh == idle || fresh == otherIdle) << "a swept record is reused";
    EXPECT_EQ(table.lookup(4), fresh);
    // A reused record must carry nothing over from its former monitor, so identifier, owner and
    // list length are checked.
    EXPECT_EQ(fresh->vmid, 4u);
    EXPECT_EQ(fresh->owner, 7u);
    EXPECT_EQ(fresh->contendedCount, 0);
}

TEST(MonitorTable, NoSweepWhileTheTableHoldsNoMoreMonitorsThanChains) {
    monitor_table_t table(/*chains=*/8, /*sweepThreshold=*/2, /*freeLimit=*/10);
    // The third creation already passes the threshold of two, but five monitors never outnumber
    // eight chains, so these ownerless records remain.
    for (uintptr_t k = 1; k <= 5; k++) table.entered(info(k, 1), false);
    EXPECT_EQ(table.count, 5u) << "idle monitors stay while there are chains to spare";
}

TEST(MonitorTable, DumpWritesBusyMonitorsBigEndian) {
    monitor_table_t table;
    table.enter(info(0x01020304, 0x11, 0x0A0B0C0D, 3));
    table.enter(info(0x01020304, 0x12, 0x0A0B0C0D, 3));
    // The wait clears owner and entry count, so without the next call bytes 5 to 12 of the dump
    // would be zero.
    table.wait(info(0x01020304, 0x21));
    table.findOrCreate(info(0x01020304, 0, 0x0A0B0C0D, 3));  // owner back after the wait
    table.entered(info(0x99, 1, 0, 0), false);               // idle: left out
    size_t length = 0;
    uint8_t* bytes = table.dump(&length);
    ASSERT_NE(bytes, nullptr);
    // The record takes 33 bytes: the kind byte, three words, the contender count with two threads,
    // and the waiter count with one.
    const std::vector<uint8_t> expected = {
        1,                                                     // a Java monitor
        0x01, 0x02, 0x03, 0x04,                                // its identifier
        0x0A, 0x0B, 0x0C, 0x0D,                                // owner
        0,    0,    0,    3,                                   // entry count
        0,    0,    0,    2,    0, 0, 0, 0x11, 0, 0, 0, 0x12,  // contenders
        0,    0,    0,    1,    0, 0, 0, 0x21,                 // waiters
    };
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + length), expected);
    free(bytes);
}

TEST(MonitorTable, DumpRangeIsNullForNoMonitorsAndEmptyForIdleOnes) {
    monitor_table_t table;
    // Starts at a nonzero value, so the zero below proves that dump sets the length even when it
    // returns null.
    size_t length = 99;
    EXPECT_EQ(table.dump(&length), nullptr);
    EXPECT_EQ(length, 0u);
    table.entered(info(1, 1, 0, 0), false);
    uint8_t* bytes = table.dump(&length);
    EXPECT_NE(bytes, nullptr) << "monitors exist, so the range has a start";
    EXPECT_EQ(length, 0u);
    free(bytes);
}

TEST(MonitorTable, DumpLeavesOutMonitorsWhoseIdentifiersDoNotFit32Bits) {
    monitor_table_t table;
    // The first monitor has too wide an identifier of its own, the second too wide a contender;
    // either one drops the whole record. Cut to 32 bits, both values would become 0.
    table.enter(info(uintptr_t{1} << 40, 1, 2, 1));
    table.enter(info(5, uintptr_t{1} << 33, 2, 1));
    table.enter(info(6, 1, 2, 1));
    size_t length = 0;
    uint8_t* bytes = table.dump(&length);
    ASSERT_NE(bytes, nullptr);
    // The six words are monitor, owner, entry count, contender count, one contender and a waiter
    // count of zero, 25 bytes with the kind byte.
    EXPECT_EQ(length, 1u + 4 * 6) << "only monitor 6 is written, none truncated";
    // Byte 4 is the low byte of the big-endian identifier that follows the kind byte.
    EXPECT_EQ(bytes[4], 6);
    free(bytes);
}

}  // namespace
