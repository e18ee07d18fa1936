// One thread's call stack in the demo client: pairs each method exit with its entry and charges the
// elapsed wall time to the method. Inclusive time counts a method's outermost activation on the
// thread only, so a recursive method is not charged twice for the same interval.
// Not shared: each thread owns its own stack (the client keeps one per thread in thread-local storage).
#ifndef ZVDEMO_CALL_STACK_H
#define ZVDEMO_CALL_STACK_H

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "method_figures.h"

namespace zvdemo {

class CallStack {
  public:
    CallStack();
    // A null method (unknown to the agent) still takes a frame, so later exits pair correctly.
    void entered(ZVAPI_Method* method, uint64_t nowNanos);
    // An exit without a matching entry (a frame begun before events flowed) is ignored.
    void exited(uint64_t nowNanos);
    size_t depth() const { return frames_.size(); }

  private:
    struct Frame {
        ZVAPI_Method* method;
        MethodFigures* figures;
        uint64_t start;
        bool outermost;
    };
    std::vector<Frame> frames_;
    std::unordered_map<const ZVAPI_Method*, uint32_t> activations_;  // frames per method on this stack
};

}  // namespace zvdemo

#endif
