// Every class the coverage client rewrote, by slot, and its counts. Classes are published under the
// store's lock once their rewrite succeeded and are never changed or removed, so their layouts are read
// without it. Counts are kept per probe mode:
//   array:  the VM side hands over each thread's counter array of a class (an opaque reference, a JNI
//           global reference in the client), and a snapshot sums them through a reader;
//   native: one atomic counter per counter of the class, added to by the method and line events
//           without any lock.
#ifndef ZVCOVERAGE_COVERAGE_STORE_H
#define ZVCOVERAGE_COVERAGE_STORE_H

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "coverage_layout.h"

namespace zvcoverage {

// A class's counts at one moment: by counter, as the layout numbers them.
struct ClassCounts {
    const ClassCoverage* layout;
    std::vector<uint64_t> counts;
};

class CoverageStore {
  public:
    CoverageStore() = default;
    CoverageStore(const CoverageStore&) = delete;
    CoverageStore& operator=(const CoverageStore&) = delete;

    // The slot the next rewrite uses, and the next method number; taken by loader threads rewriting at
    // once.
    uint32_t nextSlot();
    std::atomic<int32_t>* methodNumbers() { return &methodNumbers_; }

    // Makes a rewritten class known; returns its lasting copy.
    const ClassCoverage* publish(ClassCoverage layout);
    // The class of a slot, or null.
    const ClassCoverage* classAt(uint32_t slot) const;

    // Array probes: one thread's counters of a class.
    void addArray(uint32_t slot, void* array);
    // Native probes: one more at a counter of a published class; no lock.
    static void count(const ClassCoverage* cls, uint32_t counter);

    // Sets every count to 0; clearArray does it for one array (array probes).
    void clear(const std::function<void(void* array)>& clearArray);

    // Every class's counts; readArray adds one array's counters to the sums (array probes).
    std::vector<ClassCounts> counts(
        const std::function<void(void* array, std::vector<uint64_t>& sums)>& readArray) const;

  private:
    struct Entry {
        std::unique_ptr<ClassCoverage> layout;
        std::unique_ptr<std::atomic<uint64_t>[]> native;
        std::vector<void*> arrays;
    };

    mutable std::mutex lock_;                     // guards the members below (not the atomic counts)
    std::vector<std::unique_ptr<Entry>> bySlot_;  // index slot - 1; null for a slot whose rewrite failed
    uint32_t slots_ = 0;
    std::atomic<int32_t> methodNumbers_{1};
};

}  // namespace zvcoverage

#endif
