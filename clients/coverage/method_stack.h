// A thread's stack of the rewritten methods it is in, for the native probes, whose line events carry
// only the line: entries push, exits pop, a line counts on the method on top, and an exception
// handler of a method pops the frames that the exception unwound above that method's innermost frame.
// A method the client cannot name is pushed as null, so that entries and exits stay paired. Each
// thread owns its own stack; no locks.
#ifndef ZVCOVERAGE_METHOD_STACK_H
#define ZVCOVERAGE_METHOD_STACK_H

#include <stdint.h>

#include <vector>

#include "coverage_layout.h"

namespace zvcoverage {

class MethodStack {
  public:
    void entered(const MethodCoverage* method) { frames_.push_back(method); }
    void exited() {
        if (!frames_.empty()) frames_.pop_back();
    }
    // The method with this client number handles an exception: frames above its innermost frame are
    // gone. Nothing changes when no frame of it is on the stack (it was entered before the client knew
    // its class).
    void caught(int32_t number) {
        for (size_t i = frames_.size(); i > 0; --i) {
            if (frames_[i - 1] != nullptr && frames_[i - 1]->number == number) {
                frames_.resize(i);
                return;
            }
        }
    }
    const MethodCoverage* top() const { return frames_.empty() ? nullptr : frames_.back(); }
    size_t depth() const { return frames_.size(); }

  private:
    std::vector<const MethodCoverage*> frames_;
};

}  // namespace zvcoverage

#endif
