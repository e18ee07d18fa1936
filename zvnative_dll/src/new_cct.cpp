/*
 * Decodes and updates the packed nodes of a call tree in place, and sums time and memory over the
 * part of the tree in focus. A node is included while its mark equals the header's focus depth.
 * mark gives the chosen nodes depth + 1 but leaves the depth alone, so the new focus takes effect
 * only when setFocusDepth raises it; calcData then sums what is included. Both walks use the same
 * link and step checks.
 */
#include "new_cct.h"

#include <stdio.h>

#include <vector>

#include "cct_scaling.h"

using namespace zvnative;

NewCCT::NewCCT(uint8_t* section, size_t size)
    : section_(section), size_(size), hasHeader_(section != nullptr && size >= cct::kHeaderSize) {
    numNodes_ = numNodes();
    // N + 1 because slot 0 takes space too. The 64-bit sum keeps an N of 0xFFFFFFFF from wrapping
    // to 0 and passing the size check.
    uint64_t needed = cct::kHeaderSize + (uint64_t(numNodes_) + 1) * cct::kNodeSize;
    holdsNodes_ = hasHeader_ && needed <= size_;
}

uint64_t NewCCT::selfTime(uint32_t index) const {
    return decodeTime(cct::load48(node(index), cct::kSelfTimeLow, cct::kSelfTimeHigh));
}

uint64_t NewCCT::hierTime(uint32_t index) const {
    return decodeTime(cct::load48(node(index), cct::kHierTimeLow, cct::kHierTimeHigh));
}

uint64_t NewCCT::selfMemory(uint32_t index) const {
    return decodeMemory(cct::load24(node(index), cct::kSelfMemoryLow, cct::kSelfMemoryHigh));
}

uint64_t NewCCT::hierMemory(uint32_t index) const {
    return decodeMemory(cct::load24(node(index), cct::kHierMemoryLow, cct::kHierMemoryHigh));
}

uint32_t NewCCT::methodID(uint32_t index) const {
    uint32_t id = cct::load24(node(index), cct::kMethodLow, cct::kMethodHigh);
    return id == cct::kNoMethod ? 0 : id;
}

uint32_t NewCCT::parentNode(uint32_t index) const {
    return cct::load24(node(index), cct::kParentLow, cct::kParentHigh);
}

uint32_t NewCCT::firstChild(uint32_t index) const {
    return cct::load24(node(index), cct::kFirstChildLow, cct::kFirstChildHigh);
}

uint32_t NewCCT::nextSibling(uint32_t index) const {
    return cct::load24(node(index), cct::kSiblingLow, cct::kSiblingHigh);
}

uint32_t NewCCT::numCalls(uint32_t index) const {
    return cct::load24(node(index), cct::kCallsLow, cct::kCallsHigh);
}

void NewCCT::setHier(uint32_t index, uint64_t time, uint64_t memory) {
    uint8_t* n = node(index);
    cct::store48(n, cct::kHierTimeLow, cct::kHierTimeHigh, encodeTime(time));
    uint32_t m = encodeMemory(memory);
    // The 24-bit value is split into a low half-word and a high byte: 0x123456 is stored as 0x3456
    // and 0x12.
    store16(n + cct::kHierMemoryLow, static_cast<uint16_t>(m));
    n[cct::kHierMemoryHigh] = static_cast<uint8_t>(m >> 16);
}

// In a sound tree every node sits in one sibling chain, so a walk takes at most N steps.
bool NewCCT::stepAllowed(uint64_t* steps, uint32_t start) const {
    // Counts before comparing: with 5 nodes the fifth step passes and the sixth is refused.
    if (++*steps <= numNodes_) return true;
    printf("Bad CCT: the walk from node %u meets more than numnodes nodes\n", start);
    fflush(stdout);
    return false;
}

bool NewCCT::linkInTree(uint32_t link) const {
    if (link <= numNodes_) return true;
    printf("Bad CCT: a link to node %u beyond numnodes\n", link);
    fflush(stdout);
    return false;
}

void NewCCT::mark(uint32_t index, bool exclude, uint32_t method) {
    if (!isNode(index)) return;
    uint32_t depth = focusDepth();
    uint8_t newMark = static_cast<uint8_t>(depth + 1);
    std::vector<uint32_t> pending{index};
    uint64_t steps = 0;
    while (!pending.empty()) {
        uint32_t x = pending.back();
        pending.pop_back();
        setFocusMark(x, newMark);
        // A recursive node's child field names its owner, not a child, so following it would lead
        // the walk out of this subtree.
        if (isRecursive(x)) continue;
        for (uint32_t child = firstChild(x); child != 0; child = nextSibling(child)) {
            if (!linkInTree(child) || !stepAllowed(&steps, index)) return;
            // Inclusion is tested against the unchanged depth, so only nodes that survived earlier
            // focus steps are taken, and a node already given the new mark is not pushed again.
            if (isIncluded(child) && !(exclude && methodID(child) == method)) pending.push_back(child);
        }
    }
}

void NewCCT::includeByFocus(uint32_t index) {
    mark(index, false, 0);
}

void NewCCT::excludeByFocus(uint32_t index, uint32_t method) {
    mark(index, true, method);
}

namespace {

// One node of calcData's walk: the child to look at next and the sums so far.
struct SumFrame {
    uint32_t node;
    uint32_t next;
    uint64_t time;
    uint64_t memory;
};

}  // namespace

// Works bottom up: a node's frame waits on the stack until its included children are stored, then
// gets its own value plus theirs. Self time 10 with children of 4 and 6 gives 20, before encoding.
void NewCCT::calcData(uint32_t index) {
    if (!isNode(index)) return;
    auto frameOf = [this](uint32_t n) {
        return SumFrame{n, isRecursive(n) ? 0 : firstChild(n), selfTime(n), selfMemory(n)};
    };
    std::vector<SumFrame> stack{frameOf(index)};
    uint64_t steps = 0;
    while (!stack.empty()) {
        SumFrame& top = stack.back();
        uint32_t child = top.next;
        // An excluded child is passed over with everything below it.
        while (child != 0) {
            if (!linkInTree(child) || !stepAllowed(&steps, index)) return;
            if (isIncluded(child)) break;
            child = nextSibling(child);
        }
        if (child != 0) {
            // Must be set before the push, which may reallocate the stack and invalidate top.
            top.next = nextSibling(child);
            stack.push_back(frameOf(child));
            continue;
        }
        // Copied out because top dangles after pop_back.
        uint32_t done = top.node;
        setHier(done, top.time, top.memory);
        stack.pop_back();
        if (stack.empty()) break;
        // The parent adds the child's value as stored, rounding included.
        stack.back().time = saturatingAdd(stack.back().time, hierTime(done));
        stack.back().memory = saturatingAdd(stack.back().memory, hierMemory(done));
    }
}

void NewCCT::decrementCounters() {
    if (!holdsNodes_) return;
    uint32_t depth = focusDepth();
    for (uint32_t i = 1; i <= numNodes_; ++i) {
        // At depth 2, marks of 2 become 1, level with the nodes the second step left out. The
        // header's depth is not changed here, so the caller has to lower it.
        if (focusMark(i) == depth) setFocusMark(i, static_cast<uint8_t>(depth - 1));
    }
}

void NewCCT::clearFocus() {
    if (!holdsNodes_ || (flags() & cct::kDirtyFlag) == 0) return;
    // With depth and marks all 0, every node counts as included. Stored hierarchical values still
    // reflect the old focus until calcData runs again.
    setFocusDepth(0);
    for (uint32_t i = 1; i <= numNodes_; ++i) setFocusMark(i, 0);
}
