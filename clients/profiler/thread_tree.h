// One thread's call-context tree, built from its method entries and exits: one node per distinct call
// path, with the calls and the inclusive time (cycles) of that path and the bytes allocated in it.
// Also the thread's open frames, so that a snapshot can count calls still running up to its moment.
//   - A filtered method (its callees hidden) gets its node; what it calls only counts nested depth, and
//     its time stays its own.
//   - A parking call (a wait) is a node of its own under the frame that makes it.
//   - An exception handler of a method closes the frames that the exception unwound above that
//     method's innermost open frame.
// Owned by its thread: only that thread changes it, inside the agent's delivery bracket, so a
// snapshot that holds the agent's suspension reads it safely. No locks.
#ifndef ZVPROFILER_THREAD_TREE_H
#define ZVPROFILER_THREAD_TREE_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace zvprofiler {

class ThreadTree {
  public:
    using Key = uintptr_t;  // which method a node stands for; the caller's encoding, 0: unknown

    struct Node {
        Key method = 0;
        uint32_t parent = 0;  // node 0 is the thread itself and has no parent
        uint32_t firstChild = 0, nextSibling = 0, lastEntered = 0;  // 0: none
        uint64_t calls = 0;
        int64_t time = 0;     // inclusive cycles of the calls that have ended
        uint64_t memory = 0;  // bytes allocated in this method itself
    };

    ThreadTree();

    void enter(Key method, bool filtered, int64_t now);
    void exit(int64_t now);
    void parkStart(Key site, int64_t now);
    void parkEnd(int64_t now);  // only ends a parking call that is open on top
    void unwindTo(Key method, int64_t now);
    void allocated(uint64_t bytes);
    // The thread ends: every open frame ends now.
    void exitAll(int64_t now);
    // Forgets every figure, keeps the nodes; open frames count from now.
    void clear(int64_t now);

    // The nodes with every open frame's time so far added, as of now; the tree itself is unchanged.
    std::vector<Node> closedAt(int64_t now) const;
    size_t depth() const { return frames_.size(); }

  private:
    struct Frame {
        uint32_t node;
        int64_t start;
        bool parking;
        bool filtered;  // the filtered method whose callees are hidden
    };
    uint32_t childOf(uint32_t parent, Key method);
    void push(Key method, bool parking, bool filtered, int64_t now);
    void pop(int64_t now);

    std::vector<Node> nodes_;
    std::vector<Frame> frames_;
    uint32_t hidden_ = 0;  // entries inside a filtered method, plus one for the method itself
};

}  // namespace zvprofiler

#endif
