/*
 * Counts a call when its frame is pushed and adds its time when the frame is popped, using the
 * figures pointer that the frame kept from entry.
 */
#include "call_stack.h"

namespace zvdemo {

CallStack::CallStack() {
    frames_.reserve(256);
    activations_.reserve(256);
}

void CallStack::entered(ZVAPI_Method* method, uint64_t nowNanos) {
    if (method == nullptr) {
        frames_.push_back({nullptr, nullptr, nowNanos, false});
        return;
    }
    MethodFigures* figures = figuresOf(method);
    figures->calls.fetch_add(1, std::memory_order_relaxed);
    // The count before the increment decides: 0 marks the outermost frame, 1 or more a recursive
    // one.
    bool outermost = activations_[method]++ == 0;
    frames_.push_back({method, figures, nowNanos, outermost});
}

void CallStack::exited(uint64_t nowNanos) {
    if (frames_.empty()) return;
    Frame frame = frames_.back();
    frames_.pop_back();
    if (frame.method == nullptr) return;
    --activations_[frame.method];
    if (frame.outermost && nowNanos > frame.start)
        frame.figures->inclusiveNanos.fetch_add(nowNanos - frame.start, std::memory_order_relaxed);
}

}  // namespace zvdemo
