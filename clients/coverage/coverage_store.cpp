/*
 * Keeps a heap entry per published class, found by its slot, and turns its counters into sums on
 * demand. A rewrite draws a slot from nextSlot() and publish() files the finished layout under it;
 * after that count() adds to the native counters and addArray() registers further arrays for the
 * same slot. clear() and counts() go over both kinds of counter while holding the lock that guards
 * the slot table.
 */
#include "coverage_store.h"

namespace zvcoverage {

uint32_t CoverageStore::nextSlot() {
    std::lock_guard<std::mutex> hold(lock_);
    return ++slots_;
}

const ClassCoverage* CoverageStore::publish(ClassCoverage layout) {
    auto entry = std::make_unique<Entry>();
    uint32_t slot = layout.slot;
    entry->native.reset(new std::atomic<uint64_t>[layout.counterCount]());
    entry->layout = std::make_unique<ClassCoverage>(std::move(layout));
    entry->layout->nativeCounts = entry->native.get();
    // Set only after the move to the heap, so that each owner points at the lasting copy and not
    // at the parameter.
    for (MethodCoverage& m : entry->layout->methods) m.owner = entry->layout.get();
    const ClassCoverage* published = entry->layout.get();
    std::lock_guard<std::mutex> hold(lock_);
    if (slot == 0) return nullptr;
    // Slots may arrive out of order: slot 3 published first makes the table three long, with null
    // at indexes 0 and 1.
    if (bySlot_.size() < slot) bySlot_.resize(slot);
    bySlot_[slot - 1] = std::move(entry);
    return published;
}

const ClassCoverage* CoverageStore::classAt(uint32_t slot) const {
    std::lock_guard<std::mutex> hold(lock_);
    if (slot == 0 || slot > bySlot_.size() || bySlot_[slot - 1] == nullptr) return nullptr;
    return bySlot_[slot - 1]->layout.get();
}

void CoverageStore::addArray(uint32_t slot, void* array) {
    std::lock_guard<std::mutex> hold(lock_);
    if (slot == 0 || slot > bySlot_.size() || bySlot_[slot - 1] == nullptr) return;
    bySlot_[slot - 1]->arrays.push_back(array);
}

void CoverageStore::count(const ClassCoverage* cls, uint32_t counter) {
    if (cls == nullptr || cls->nativeCounts == nullptr || counter >= cls->counterCount) return;
    cls->nativeCounts[counter].fetch_add(1, std::memory_order_relaxed);
}

void CoverageStore::clear(const std::function<void(void* array)>& clearArray) {
    std::lock_guard<std::mutex> hold(lock_);
    for (const std::unique_ptr<Entry>& entry : bySlot_) {
        if (entry == nullptr) continue;
        for (uint32_t i = 0; i < entry->layout->counterCount; ++i)
            entry->native[i].store(0, std::memory_order_relaxed);
        for (void* array : entry->arrays) clearArray(array);
    }
}

std::vector<ClassCounts> CoverageStore::counts(
    const std::function<void(void* array, std::vector<uint64_t>& sums)>& readArray) const {
    std::vector<ClassCounts> out;
    std::lock_guard<std::mutex> hold(lock_);
    for (const std::unique_ptr<Entry>& entry : bySlot_) {
        if (entry == nullptr) continue;
        ClassCounts c{entry->layout.get(), std::vector<uint64_t>(entry->layout->counterCount, 0)};
        for (uint32_t i = 0; i < entry->layout->counterCount; ++i)
            c.counts[i] = entry->native[i].load(std::memory_order_relaxed);
        // The sums already hold the native counts, so the reader must add and not assign. It runs
        // under the lock and must not call back into the store's locking methods.
        for (void* array : entry->arrays) readArray(array, c.counts);
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace zvcoverage
