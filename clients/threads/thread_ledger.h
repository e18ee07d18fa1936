// The threads client's record of a run: every thread seen, with the time it spent blocked entering
// contended monitors and waiting in Object.wait, and every monitor with the threads that blocked or
// waited on it. Times are nanoseconds of one monotonic clock, given by the caller. A block or wait
// still open when a report is made counts up to that moment.
// One mutex guards everything: the events that reach the ledger (thread start and end, contention,
// waits) are rare next to method calls, and each already costs the VM a callback.
#ifndef ZVTHREADS_THREAD_LEDGER_H
#define ZVTHREADS_THREAD_LEDGER_H

#include <stdint.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "thread_report.h"

namespace zvthreads {

// Where a monitor was first contended or waited on: the innermost frames of the thread that did it, as
// the agent's method numbers and lines (innermost first).
struct Site {
    static const int kFrames = 4;
    int32_t frames = 0;
    int32_t methodNumbers[kFrames] = {};
    int32_t lines[kFrames] = {};
};

class ThreadLedger {
  public:
    using ThreadKey = const void*;  // the agent's thread record: never freed, one per thread

    explicit ThreadLedger(uint64_t startNanos) : startNanos_(startNanos) {}

    // A thread seen again (a start after a start, or a monitor event first) keeps its first record;
    // its name is filled in when it was not known yet.
    void threadStarted(ThreadKey thread, const std::string& name, const std::string& group, uint64_t now);
    void threadEnded(ThreadKey thread, uint64_t now);
    void contendedEnter(ThreadKey thread, uint64_t monitor, const Site& site, uint64_t now);
    void contendedEntered(ThreadKey thread, uint64_t monitor, uint64_t now);
    void waitStarted(ThreadKey thread, uint64_t monitor, const Site& site, uint64_t now);
    void waitEnded(ThreadKey thread, uint64_t monitor, uint64_t now);
    // True once the monitor has its site of that kind: callers then need not find one again.
    bool placed(uint64_t monitor, bool isWait) const;
    // Forgets every figure; threads stay known (alive ones keep their names).
    void clear(uint64_t now);

    // The report as of now; describe names a site (empty text: unknown).
    ThreadReport report(const std::string& reason, uint64_t now,
                        const std::function<std::string(const Site&)>& describe) const;

  private:
    struct PerThread {
        uint32_t count = 0;
        uint64_t nanos = 0;
    };
    struct Monitor {
        Site where, waitWhere;  // the first contention's site; the first wait's
        bool placed = false, waitPlaced = false;
        uint32_t contentions = 0, waits = 0;
        uint64_t blocked = 0, waited = 0;
        std::map<size_t, PerThread> blockedBy, waitedBy;  // by thread index
    };
    struct Open {
        bool open = false;
        uint64_t monitor = 0;
        uint64_t since = 0;
    };
    struct Thread {
        std::string name, group;
        uint64_t started = 0;
        bool ended = false;
        uint64_t endedAt = 0;
        uint64_t blocked = 0, waited = 0;
        uint32_t contentions = 0, waits = 0;
        Open block, wait;
    };

    // Under lock_.
    size_t threadIndex(ThreadKey thread, uint64_t now);
    Monitor& monitorAt(uint64_t monitor, const Site& site, bool isWait);
    void close(size_t thread, Open& open, bool isWait, uint64_t now);

    mutable std::mutex lock_;  // guards every member below
    uint64_t startNanos_;
    std::vector<Thread> threads_;
    std::map<ThreadKey, size_t> indexOf_;
    std::map<uint64_t, Monitor> monitors_;
};

}  // namespace zvthreads

#endif
