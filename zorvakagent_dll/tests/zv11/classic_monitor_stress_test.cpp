// Monitor events from many threads at once: every table update runs under named lock 0, so the lists
// stay consistent and the dump taken meanwhile is well formed. Bounded rounds, no waiting: it ends.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "classic_adapter.h"
#include "monitor_table.h"
#include "zorvak_lock.h"

namespace {

// Eight threads walk the same four monitor identifiers, 0x100 to 0x103, in the same order, so
// their events keep meeting on the same records.
constexpr int kThreads = 8, kRounds = 500, kMonitors = 4;

// Walks one dump record by record; false when a record runs past the end.
bool wellFormed(const uint8_t* p, const uint8_t* end) {
    // Reads a big-endian word and moves p past it without a bounds test, so the caller must have
    // checked that four bytes remain.
    auto get32 = [&p]() {
        uint32_t v = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
        p += 4;
        return v;
    };
    while (p < end) {
        // 17 bytes are the kind byte plus four words: monitor, owner, entry count and contender
        // count.
        if (end - p < 17 || *p++ != 1) return false;
        p += 12;  // monitor, owner, entry count
        uint32_t contenders = get32();
        // The extra word is the waiter count behind the contenders: two contenders need 8 + 4 = 12
        // bytes, which also covers the next get32.
        if (static_cast<size_t>(end - p) < 4 * (contenders + 1)) return false;
        p += 4 * contenders;
        uint32_t waiters = get32();
        if (static_cast<size_t>(end - p) < 4 * waiters) return false;
        p += 4 * waiters;
    }
    return p == end;
}

TEST(ClassicMonitorStress, ConcurrentEnterAndEnteredLeaveEveryListEmpty) {
    std::atomic<bool> done{false};
    std::atomic<int> badDumps{0};
    std::thread dumper([&] {
        while (!done.load()) {
            size_t length = 0;
            uint8_t* bytes = nullptr;
            {
                // The lock spans the null test and the dump. The returned bytes are a separate
                // heap block, so parsing and freeing them can happen after the lock is released.
                ZorvakLock lock;
                if (monitorTable != nullptr) bytes = monitorTable->dump(&length);
            }
            if (bytes != nullptr && !wellFormed(bytes, bytes + length)) badDumps++;
            free(bytes);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::vector<std::thread> threads;
    for (int t = 1; t <= kThreads; t++) {
        threads.emplace_back([t] {
            for (int i = 0; i < kRounds; i++) {
                ClassicMonitorInfo info = {static_cast<uintptr_t>(0x100 + i % kMonitors),
                                           static_cast<uintptr_t>(t), 0, 0};
                // A thread leaves the list through the contended entry below before its next
                // enter, so a monitor has at most eight contenders. That is more than the two that
                // fit inline, so the expanded form can occur too.
                AG11_MonitorEnter(info.monitor, &info);
                info.owner = static_cast<uintptr_t>(t);
                info.entryCount = 1;
                AG11_MonitorEntered(info.monitor, &info, 1);
                AG11_MonitorUnowned(info.monitor);
            }
        });
    }
    for (std::thread& th : threads) th.join();
    // Set after the workers have joined, so dumps go on through all their events; badDumps is read
    // once the dumper has joined too.
    done = true;
    dumper.join();
    EXPECT_EQ(badDumps.load(), 0);
    ZorvakLock lock;
    ASSERT_NE(monitorTable, nullptr);
    for (int k = 0; k < kMonitors; k++) {
        ClassicMonitorInfo info = {static_cast<uintptr_t>(0x100 + k), 0, 0, 0};
        // This creates a record if the identifier has none, which is why the total is checked
        // after the loop.
        HashedMonitor* m = monitorTable->findOrCreate(info);
        EXPECT_EQ(m->contendedCount, 0) << "every contender entered and left the list";
    }
    EXPECT_EQ(monitorTable->count, static_cast<uint32_t>(kMonitors));
}

}  // namespace
