// Which of the agent's method records belongs to each method a client rewrote. The client numbers the
// methods as it rewrites them (the numbers its probes pass back); when the agent reports the class
// (class-load event), each number gets its record. Rewrites of one class name are reported in the order
// they were made. Numbers are dense from 1; a record is found by number without a lock.
#ifndef ZVCLIENT_REWRITTEN_METHODS_H
#define ZVCLIENT_REWRITTEN_METHODS_H

#include <stdint.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "zvapi.h"

namespace zvclient {

struct RewrittenMethod {
    std::string name, descriptor;
    int32_t number;
};

class RewrittenMethods {
  public:
    RewrittenMethods();
    RewrittenMethods(const RewrittenMethods&) = delete;
    RewrittenMethods& operator=(const RewrittenMethods&) = delete;

    // The next number to hand out; loader threads rewriting at once each take theirs from it.
    std::atomic<int32_t>* numbers() { return &next_; }
    // A class was rewritten with these methods.
    void rewritten(const std::string& className, std::vector<RewrittenMethod> methods);
    // The agent reported a class: its methods that were rewritten get their numbers' records.
    void reported(const ZVAPI_Class* cls);
    // The record of a number; null when it is unknown or its class was not reported yet.
    ZVAPI_Method* method(int32_t number) const;

    static const int32_t kMaxNumber = (1 << 24) - 1;

  private:
    static const int32_t kChunk = 4096;
    std::atomic<ZVAPI_Method*>* slot(int32_t number) const;

    std::mutex lock_;  // guards waiting_ and the making of chunks
    std::unordered_map<std::string, std::deque<std::vector<RewrittenMethod>>> waiting_;
    std::unique_ptr<std::atomic<std::atomic<ZVAPI_Method*>*>[]> chunks_;  // kMaxNumber / kChunk + 1 of them
    std::atomic<int32_t> next_{1};
};

}  // namespace zvclient

#endif
