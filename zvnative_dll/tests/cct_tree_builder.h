// Builds call-context tree sections in memory for the tests: nodes are added under their parents in
// order (children keep that order in the sibling chain), and build() lays them out as the section does,
// with hierarchical values that are the sums CheckCCT expects (of the values as stored, rounding and
// all). Raw field writers let a test break one.
#ifndef ZVNATIVE_TESTS_CCT_TREE_BUILDER_H
#define ZVNATIVE_TESTS_CCT_TREE_BUILDER_H

#include <stdint.h>

#include <vector>

#include "cct_layout.h"
#include "cct_scaling.h"

namespace zvtest {

using namespace zvnative;

class TreeBuilder {
  public:
    // Node 0 is unused, node 1 is the root (method 0).
    TreeBuilder() { nodes_.resize(2); }

    uint32_t add(uint32_t parent, uint32_t method, uint64_t selfTime = 0, uint64_t selfMemory = 0,
                 uint32_t calls = 1) {
        Node n;
        n.parent = parent;
        n.method = method;
        n.selfTime = selfTime;
        n.selfMemory = selfMemory;
        n.calls = calls;
        nodes_.push_back(n);
        uint32_t index = uint32_t(nodes_.size() - 1);
        if (nodes_[parent].firstChild == 0) {
            nodes_[parent].firstChild = index;
        } else {
            nodes_[nodes_[parent].lastChild].sibling = index;
        }
        nodes_[parent].lastChild = index;
        return index;
    }

    // A recursive call of owner's method under parent: no children, first-child field names the owner.
    uint32_t addRecursive(uint32_t parent, uint32_t owner, uint64_t selfTime = 0, uint64_t selfMemory = 0) {
        uint32_t index = add(parent, nodes_[owner].method, selfTime, selfMemory);
        nodes_[index].recursive = true;
        nodes_[index].owner = owner;
        return index;
    }

    void setRootSelf(uint64_t time, uint64_t memory) {
        nodes_[1].selfTime = time;
        nodes_[1].selfMemory = memory;
    }

    uint32_t numNodes() const { return uint32_t(nodes_.size() - 1); }

    // The section: header, then nodes 0 to N, with hier values summed over all children.
    std::vector<uint8_t> build() const {
        uint32_t n = numNodes();
        std::vector<uint8_t> bytes(cct::kHeaderSize + (size_t(n) + 1) * cct::kNodeSize, 0);
        store32(&bytes[cct::kNumNodes], n);
        store32(&bytes[cct::kRootNode], 1);
        std::vector<uint64_t> time(n + 1), memory(n + 1);
        for (uint32_t i = n; i >= 1; --i) {  // children always come after their parents
            time[i] = saturatingAdd(time[i], decodeTime(encodeTime(nodes_[i].selfTime)));
            memory[i] = saturatingAdd(memory[i], decodeMemory(encodeMemory(nodes_[i].selfMemory)));
            if (i > 1) {
                uint32_t p = nodes_[i].parent;
                time[p] = saturatingAdd(time[p], decodeTime(encodeTime(time[i])));
                memory[p] = saturatingAdd(memory[p], decodeMemory(encodeMemory(memory[i])));
            }
        }
        for (uint32_t i = 1; i <= n; ++i) {
            const Node& d = nodes_[i];
            uint8_t* node = &bytes[cct::kHeaderSize + size_t(i) * cct::kNodeSize];
            cct::store48(node, cct::kSelfTimeLow, cct::kSelfTimeHigh, encodeTime(d.selfTime));
            cct::store48(node, cct::kHierTimeLow, cct::kHierTimeHigh, encodeTime(time[i]));
            uint32_t self = encodeMemory(d.selfMemory), hier = encodeMemory(memory[i]);
            cct::store24(node, cct::kSelfMemoryLow, cct::kSelfMemoryHigh, self);
            cct::store24(node, cct::kHierMemoryLow, cct::kHierMemoryHigh, hier);
            cct::store24(node, cct::kMethodLow, cct::kMethodHigh, d.method);
            cct::store24(node, cct::kParentLow, cct::kParentHigh, i == 1 ? 0 : d.parent);
            cct::store24(node, cct::kFirstChildLow, cct::kFirstChildHigh,
                         d.recursive ? d.owner : d.firstChild);
            cct::store24(node, cct::kSiblingLow, cct::kSiblingHigh, d.sibling);
            cct::store24(node, cct::kCallsLow, cct::kCallsHigh, d.calls);
            node[cct::kRecursive] = d.recursive ? 1 : 0;
        }
        return bytes;
    }

  private:
    struct Node {
        uint32_t parent = 0, method = 0, firstChild = 0, lastChild = 0, sibling = 0, calls = 0, owner = 0;
        uint64_t selfTime = 0, selfMemory = 0;
        bool recursive = false;
    };
    std::vector<Node> nodes_;
};

inline uint8_t* nodeAt(std::vector<uint8_t>& tree, uint32_t index) {
    return &tree[cct::kHeaderSize + size_t(index) * cct::kNodeSize];
}

// Raw writers for breaking a tree on purpose.
inline void setLink(std::vector<uint8_t>& tree, uint32_t index, size_t low, size_t high, uint32_t value) {
    cct::store24(nodeAt(tree, index), low, high, value);
}

inline void setHeader(std::vector<uint8_t>& tree, size_t offset, uint32_t value) {
    store32(&tree[offset], value);
}

}  // namespace zvtest

#endif
