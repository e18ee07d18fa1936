// Call-context tree sections for the report tests, laid out with the viewer library's own layout
// header: nodes added under their parents (children keep their order), hierarchical time the sum
// the profiler writes, words in this machine's order; foreign() gives the other byte order.
// Single-threaded test code.
#ifndef ZORVAK_TESTS_CCT_SECTION_H
#define ZORVAK_TESTS_CCT_SECTION_H

#include <cstdint>
#include <vector>

#include "cct_layout.h"
#include "cct_scaling.h"

namespace zvreport_test {

class CctSection {
  public:
    // Node 1 is the root (method 0); node 0 is there but means "none".
    CctSection() { nodes_.resize(2); }

    uint32_t add(uint32_t parent, uint32_t method, uint64_t selfTime, uint32_t calls = 1) {
        Node n;
        n.parent = parent;
        n.method = method;
        n.selfTime = selfTime;
        n.calls = calls;
        nodes_.push_back(n);
        uint32_t index = static_cast<uint32_t>(nodes_.size() - 1);
        Node& p = nodes_[parent];
        if (p.lastChild == 0) {
            p.firstChild = index;
        } else {
            nodes_[p.lastChild].nextSibling = index;
        }
        p.lastChild = index;
        return index;
    }
    // A recursive call of owner's method: its first-child field names the owner.
    uint32_t addRecursive(uint32_t parent, uint32_t owner, uint64_t selfTime) {
        uint32_t index = add(parent, nodes_[owner].method, selfTime);
        nodes_[index].recursive = true;
        nodes_[index].firstChild = owner;
        return index;
    }
    // Raw links, to break a tree.
    void setFirstChild(uint32_t node, uint32_t child) { nodes_[node].firstChild = child; }
    void setRoot(uint32_t root) { root_ = root; }
    void setNodeCount(uint32_t n) { count_ = n; }

    std::vector<unsigned char> bytes() const {
        namespace cct = zvnative::cct;
        uint32_t n = static_cast<uint32_t>(nodes_.size() - 1);
        std::vector<unsigned char> out(cct::kHeaderSize + nodes_.size() * cct::kNodeSize, 0);
        zvnative::store32(&out[cct::kNumNodes], count_ != 0 ? count_ : n);
        zvnative::store32(&out[cct::kRootNode], root_);
        std::vector<uint64_t> hier(nodes_.size(), 0);
        for (size_t i = nodes_.size(); i-- > 1;) {
            hier[i] += nodes_[i].selfTime;
            if (i > 1) hier[nodes_[i].parent] += nodes_[i].recursive ? 0 : hier[i];
        }
        for (size_t i = 1; i < nodes_.size(); ++i) {
            const Node& node = nodes_[i];
            uint8_t* p = &out[cct::kHeaderSize + i * cct::kNodeSize];
            cct::store48(p, cct::kSelfTimeLow, cct::kSelfTimeHigh, zvnative::encodeTime(node.selfTime));
            cct::store48(p, cct::kHierTimeLow, cct::kHierTimeHigh, zvnative::encodeTime(hier[i]));
            cct::store24(p, cct::kMethodLow, cct::kMethodHigh, node.method);
            cct::store24(p, cct::kParentLow, cct::kParentHigh, node.parent);
            cct::store24(p, cct::kFirstChildLow, cct::kFirstChildHigh, node.firstChild);
            cct::store24(p, cct::kSiblingLow, cct::kSiblingHigh, node.nextSibling);
            cct::store24(p, cct::kCallsLow, cct::kCallsHigh, node.calls);
            p[cct::kRecursive] = node.recursive ? 1 : 0;
        }
        return out;
    }

    // The same section in the other byte order: every word the layout names swapped.
    std::vector<unsigned char> foreign() const {
        namespace cct = zvnative::cct;
        std::vector<unsigned char> out = bytes();
        for (size_t word = 0; word < cct::kHeaderSize; word += 4) zvnative::swap32At(&out[word]);
        for (size_t i = 0; i < nodes_.size(); ++i) {
            uint8_t* node = &out[cct::kHeaderSize + i * cct::kNodeSize];
            for (size_t offset : cct::kNodeWords32) zvnative::swap32At(node + offset);
            for (size_t offset : cct::kNodeWords16) zvnative::swap16At(node + offset);
        }
        return out;
    }

  private:
    struct Node {
        uint32_t parent = 0, method = 0, firstChild = 0, lastChild = 0, nextSibling = 0, calls = 0;
        uint64_t selfTime = 0;
        bool recursive = false;
    };
    std::vector<Node> nodes_;
    uint32_t root_ = 1;
    uint32_t count_ = 0;
};

}  // namespace zvreport_test

#endif
