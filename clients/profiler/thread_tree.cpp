#include "thread_tree.h"

namespace zvprofiler {

ThreadTree::ThreadTree() {
    nodes_.emplace_back();  // the thread
}

uint32_t ThreadTree::childOf(uint32_t parent, Key method) {
    // Loops call the same callee again and again: the child entered last is tried first.
    uint32_t last = nodes_[parent].lastEntered;
    if (last != 0 && nodes_[last].method == method) return last;
    for (uint32_t child = nodes_[parent].firstChild; child != 0; child = nodes_[child].nextSibling) {
        if (nodes_[child].method == method) {
            nodes_[parent].lastEntered = child;
            return child;
        }
    }
    Node node;
    node.method = method;
    node.parent = parent;
    node.nextSibling = nodes_[parent].firstChild;
    uint32_t index = static_cast<uint32_t>(nodes_.size());
    nodes_.push_back(node);
    nodes_[parent].firstChild = index;
    nodes_[parent].lastEntered = index;
    return index;
}

void ThreadTree::push(Key method, bool parking, bool filtered, int64_t now) {
    uint32_t parent = frames_.empty() ? 0 : frames_.back().node;
    uint32_t node = childOf(parent, method);
    ++nodes_[node].calls;
    frames_.push_back({node, now, parking, filtered});
}

void ThreadTree::pop(int64_t now) {
    const Frame& top = frames_.back();
    nodes_[top.node].time += now - top.start;
    frames_.pop_back();
}

void ThreadTree::enter(Key method, bool filtered, int64_t now) {
    if (hidden_ > 0) {
        ++hidden_;
        return;
    }
    push(method, false, filtered, now);
    if (filtered) hidden_ = 1;
}

void ThreadTree::exit(int64_t now) {
    if (hidden_ > 1) {
        --hidden_;
        return;
    }
    // A parking call open on top ended by an exception its frame's method did not catch.
    while (!frames_.empty() && frames_.back().parking) pop(now);
    if (frames_.empty()) return;
    if (frames_.back().filtered) hidden_ = 0;
    pop(now);
}

void ThreadTree::parkStart(Key site, int64_t now) {
    if (hidden_ > 0) return;  // inside a filtered method: its time is its own
    push(site, true, false, now);
}

void ThreadTree::parkEnd(int64_t now) {
    if (!frames_.empty() && frames_.back().parking) pop(now);
}

void ThreadTree::unwindTo(Key method, int64_t now) {
    for (size_t i = frames_.size(); i > 0; --i) {
        if (frames_[i - 1].parking || nodes_[frames_[i - 1].node].method != method) continue;
        while (frames_.size() > i) pop(now);
        // Only the top frame can be a filtered one (nothing is pushed above it): when it catches, its
        // hidden callees are gone; when it was unwound, nothing is hidden any more.
        hidden_ = frames_.back().filtered ? 1 : 0;
        return;
    }
}

void ThreadTree::exitAll(int64_t now) {
    while (!frames_.empty()) pop(now);
    hidden_ = 0;
}

void ThreadTree::allocated(uint64_t bytes) {
    nodes_[frames_.empty() ? 0 : frames_.back().node].memory += bytes;
}

void ThreadTree::clear(int64_t now) {
    for (Node& node : nodes_) {
        node.calls = 0;
        node.time = 0;
        node.memory = 0;
    }
    for (Frame& frame : frames_) frame.start = now;
}

std::vector<ThreadTree::Node> ThreadTree::closedAt(int64_t now) const {
    std::vector<Node> nodes = nodes_;
    for (const Frame& frame : frames_) nodes[frame.node].time += now - frame.start;
    return nodes;
}

}  // namespace zvprofiler
