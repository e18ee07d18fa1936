// The demo client's run summary: classes loaded, threads seen (in start order, with names),
// collections, and the methods with the most calls and the most inclusive time.
// The counters are atomics (GC events must never wait); the thread names have their own mutex,
// taken only at thread start and when the report is written.
#ifndef ZVDEMO_DEMO_REPORT_H
#define ZVDEMO_DEMO_REPORT_H

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "method_figures.h"

namespace zvdemo {

class DemoReport {
  public:
    static constexpr size_t kTopMethods = 15;

    void classLoaded() { classes_.fetch_add(1, std::memory_order_relaxed); }
    // Collections do not nest, so one start time is enough.
    void collectionStarted(uint64_t nowNanos);
    void collectionFinished(uint64_t nowNanos);
    void threadStarted(const char* name);
    void threadEnded() { threadsEnded_.fetch_add(1, std::memory_order_relaxed); }

    // Writes the summary; methods are ranked here (ties by name, so the text is stable).
    void write(FILE* out, std::vector<MethodLine> methods) const;

  private:
    std::atomic<uint64_t> classes_{0};
    std::atomic<uint64_t> collections_{0};
    std::atomic<uint64_t> collectionStart_{0};
    std::atomic<uint64_t> collectionNanos_{0};
    std::atomic<uint64_t> threadsEnded_{0};
    mutable std::mutex namesLock_;  // guards threadNames_
    std::vector<std::string> threadNames_;
};

}  // namespace zvdemo

#endif
