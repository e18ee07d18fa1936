/*
 * Maps method numbers to the agent's method records through a table of chunks that are allocated
 * on first use. A rewrite queues its methods under the class name, and the later report of that
 * class takes the oldest queued entry and files its records by number. Both of these hold the
 * lock, while lookups read the atomics without it.
 */
#include "rewritten_methods.h"

namespace zvclient {

RewrittenMethods::RewrittenMethods()
    : chunks_(new std::atomic<std::atomic<ZVAPI_Method*>*>[kMaxNumber / kChunk + 1]()) {}

std::atomic<ZVAPI_Method*>* RewrittenMethods::slot(int32_t number) const {
    if (number <= 0 || number > kMaxNumber) return nullptr;
    // Acquire pairs with the release store of the chunk, so a reader that sees the pointer also
    // sees the chunk's null entries.
    std::atomic<ZVAPI_Method*>* chunk = chunks_[number / kChunk].load(std::memory_order_acquire);
    return chunk == nullptr ? nullptr : &chunk[number % kChunk];
}

void RewrittenMethods::rewritten(const std::string& className, std::vector<RewrittenMethod> methods) {
    std::lock_guard<std::mutex> hold(lock_);
    waiting_[className].push_back(std::move(methods));
}

void RewrittenMethods::reported(const ZVAPI_Class* cls) {
    if (cls == nullptr || cls->name == nullptr) return;
    std::string name = cls->name;
    size_t numbered = name.find(" (");  // the agent numbers a name loaded twice: "a/B (2)"
    if (numbered != std::string::npos) name.resize(numbered);
    std::lock_guard<std::mutex> hold(lock_);
    auto found = waiting_.find(name);
    // A drained queue stays in the map, so finding the name does not mean that an entry is left.
    if (found == waiting_.end() || found->second.empty()) return;
    std::vector<RewrittenMethod> methods = std::move(found->second.front());
    found->second.pop_front();
    for (int32_t i = 0; i < cls->methodCount; ++i) {
        ZVAPI_Method* record = cls->methods[i];
        if (record == nullptr || record->name == nullptr || record->descriptor == nullptr) continue;
        for (const RewrittenMethod& m : methods) {
            if (m.name != record->name || m.descriptor != record->descriptor) continue;
            if (m.number <= 0 || m.number > kMaxNumber) break;
            std::atomic<std::atomic<ZVAPI_Method*>*>& chunk = chunks_[m.number / kChunk];
            // Relaxed is enough here because chunks are stored only under the lock this thread
            // holds.
            if (chunk.load(std::memory_order_relaxed) == nullptr)
                chunk.store(new std::atomic<ZVAPI_Method*>[kChunk](), std::memory_order_release);
            chunk.load(std::memory_order_relaxed)[m.number % kChunk].store(record, std::memory_order_release);
            break;
        }
    }
}

ZVAPI_Method* RewrittenMethods::method(int32_t number) const {
    std::atomic<ZVAPI_Method*>* s = slot(number);
    return s == nullptr ? nullptr : s->load(std::memory_order_acquire);
}

}  // namespace zvclient
