/*
 * Adds up what the event calls report and later prints it as text. A collection's start time waits
 * in collectionStart_ until the finish takes it out and adds the difference to the total. The
 * write method prints the totals first, then the thread names under their lock, and then sorts its
 * own copy of the methods twice, once before each table.
 */
#include "demo_report.h"

#include <algorithm>
#include <cinttypes>

namespace zvdemo {

void DemoReport::threadStarted(const char* name) {
    std::lock_guard<std::mutex> hold(namesLock_);
    threadNames_.push_back(name != nullptr ? name : "(unnamed)");
}

void DemoReport::collectionStarted(uint64_t nowNanos) {
    collections_.fetch_add(1, std::memory_order_relaxed);
    collectionStart_.store(nowNanos, std::memory_order_relaxed);
}

void DemoReport::collectionFinished(uint64_t nowNanos) {
    // Taking the start leaves 0, which stands for no open collection, so a finish without a start
    // adds nothing.
    uint64_t start = collectionStart_.exchange(0, std::memory_order_relaxed);
    if (start != 0 && nowNanos > start)
        collectionNanos_.fetch_add(nowNanos - start, std::memory_order_relaxed);
}

namespace {

void writeTable(FILE* out, const char* title, const std::vector<MethodLine>& ranked) {
    // The title gives the number of rows that follow: 4 methods make "top 4", 20 make "top 15".
    std::fprintf(out, "top %zu methods by %s:\n", std::min(ranked.size(), DemoReport::kTopMethods), title);
    std::fprintf(out, "  %12s %14s  %s\n", "calls", "inclusive ms", "method");
    for (size_t i = 0; i < ranked.size() && i < DemoReport::kTopMethods; ++i) {
        const MethodLine& m = ranked[i];
        std::fprintf(out, "  %12" PRIu64 " %14.3f  %s\n", m.calls,
                     static_cast<double>(m.inclusiveNanos) / 1e6, m.name.c_str());
    }
}

}  // namespace

void DemoReport::write(FILE* out, std::vector<MethodLine> methods) const {
    std::fprintf(out, "== zorvak demo profile ==\n");
    std::fprintf(out, "classes loaded: %" PRIu64 "\n", classes_.load(std::memory_order_relaxed));
    std::fprintf(out, "garbage collections: %" PRIu64 " (%.3f ms)\n",
                 collections_.load(std::memory_order_relaxed),
                 static_cast<double>(collectionNanos_.load(std::memory_order_relaxed)) / 1e6);
    {
        // The lock spans both the count and the list, so the two agree even if a thread starts
        // meanwhile.
        std::lock_guard<std::mutex> hold(namesLock_);
        std::fprintf(out, "threads seen: %zu (%" PRIu64 " ended)\n", threadNames_.size(),
                     threadsEnded_.load(std::memory_order_relaxed));
        for (const std::string& name : threadNames_) std::fprintf(out, "  thread: %s\n", name.c_str());
    }
    std::sort(methods.begin(), methods.end(), [](const MethodLine& a, const MethodLine& b) {
        return a.calls != b.calls ? a.calls > b.calls : a.name < b.name;
    });
    writeTable(out, "calls", methods);
    std::sort(methods.begin(), methods.end(), [](const MethodLine& a, const MethodLine& b) {
        return a.inclusiveNanos != b.inclusiveNanos ? a.inclusiveNanos > b.inclusiveNanos : a.name < b.name;
    });
    writeTable(out, "inclusive time", methods);
    std::fflush(out);
}

}  // namespace zvdemo
