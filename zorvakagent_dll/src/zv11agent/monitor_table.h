// The classic VM's monitors, which that VM cannot dump itself: one record per monitor with its owner
// and the threads contending for it or waiting on it, and the JVMPI-layout dump built from them.
// Records and their buckets are recycled, never given back while the table lives. No lock of its
// own: every use runs under named lock 0.
#ifndef ZV_MONITOR_TABLE_H
#define ZV_MONITOR_TABLE_H

#include <stddef.h>

#include "classic_vm.h"
#include "zvtables.h"

// A thread list holds at most this many threads; the first two sit inline in the record.
constexpr int32_t kMonitorListLimit = 1024;
constexpr int32_t kMonitorInlineSlots = 2;

struct monitor_content {
    uintptr_t owner;  // the owning thread as the VM reports it; 0: unowned
    int32_t entryCount;
    int32_t contendedCount;
    int32_t expanded;  // 0: both lists inline; 1: both in one block of 2 * kMonitorListLimit slots
    union {
        uintptr_t slots[kMonitorInlineSlots];
        uintptr_t* block;
    } contended;
    int32_t waitingCount;
    union {
        uintptr_t slots[kMonitorInlineSlots];
        uintptr_t* block;
    } waiting;
};

struct HashedMonitor final : content_t, monitor_content {
    explicit HashedMonitor(uintptr_t key = 0) : content_t(key), monitor_content() {}
    const uintptr_t* contendedThreads() const { return expanded ? contended.block : contended.slots; }
    const uintptr_t* waitingThreads() const { return expanded ? waiting.block : waiting.slots; }
    bool idle() const { return owner == 0 && contendedCount == 0 && waitingCount == 0; }
};

class ZVAGENT_EXPORT monitor_table_t : public recycle_hash_t {
  public:
    static constexpr uint32_t kChains = 5003;
    explicit monitor_table_t(uint32_t chains = kChains, int32_t sweepThreshold = 5003,
                             int32_t freeLimit = 5003);
    ~monitor_table_t();  // the agent's table lives for the process; this serves tables of limited life

    // Counts creations; past the threshold, with more monitors than chains, first drops idle monitors.
    bucket_t* createBucket() override;
    // Keeps the bucket with its monitor attached for reuse, or releases both past the free limit.
    int32_t recycle(bucket_t* bucket) override;

    // The record for info's monitor, created when missing; owner and entry count refreshed.
    HashedMonitor* findOrCreate(const ClassicMonitorInfo& info);
    void enter(const ClassicMonitorInfo& info);
    void entered(const ClassicMonitorInfo& info, bool contended);
    void wait(const ClassicMonitorInfo& info);
    void waited(const ClassicMonitorInfo& info);
    void unowned(uintptr_t monitor);

    // The dump bytes of every monitor that is owned or has threads on a list, in walk order, in a new
    // malloc'd buffer of *length bytes; null when the table holds no monitor at all.
    uint8_t* dump(size_t* length);

    int32_t sweepThreshold;
    int32_t creations;

  private:
    void sweep();
};

extern "C" ZVAGENT_EXPORT monitor_table_t* monitorTable;

#endif
