// The tree's consistency check: the first fault found is printed with its line number, in the order
// the viewer's tools expect. Beyond the classic checks it refuses a node table that does not fit its
// section and parent links that loop, the two faults on which a walk would read outside the section or
// never end.
#include <stdio.h>

#include <vector>

#include "cct_scaling.h"
#include "new_cct.h"

using namespace zvnative;

namespace {

int report(const char* message, int line) {
    printf(message, line);
    fflush(stdout);
    return 1;
}

}  // namespace

int NewCCT::CheckNode(uint32_t index) const {
    if (!isNode(index)) return report("Bad CCT: 0 <= index && index <= numnodes, line %d\n", 120);
    uint32_t n = numNodes_;
    if (firstChild(index) > n)
        return report("Bad CCT: 0 <= node->firstChild() && node->firstChild() <= numnodes, line %d\n", 121);
    if (nextSibling(index) > n)
        return report("Bad CCT: 0 <= node->nextSibling() && node->nextSibling() <= numnodes, line %d\n", 122);
    if (parentNode(index) > n)
        return report("Bad CCT: 0 <= node->parentNode() && node->parentNode() <= numnodes, line %d\n", 123);
    if (isRecursive(index) && firstChild(index) == 0)
        return report("Bad CCT: !node->isRecursive() || node->firstChild() != 0, line %d\n", 124);
    if (parentNode(index) == 0 && index != rootNode())
        return report("Bad CCT: node->parentNode() != 0 || index == rootnode, line %d\n", 125);
    uint64_t self = selfTime(index), hier = hierTime(index);
    if (!(hier > self || closeEnough(hier, self)))
        return report(
            "Bad CCT: node->hierTime() > node->selfTime() || closeEnough(node->hierTime(), "
            "node->selfTime()), "
            "line %d\n",
            129);
    uint64_t selfMem = selfMemory(index), hierMem = hierMemory(index);
    if (!(hierMem > selfMem || closeEnoughMemory(hierMem, selfMem)))
        return report(
            "Bad CCT: node->hierMemory() > node->selfMemory() || closeEnough(node->hierMemory(), "
            "node->selfMemory()), line %d\n",
            130);
    if (!isRecursive(index)) return childrenCheck(index) ? 0 : 1;

    uint32_t owner = firstChild(index);
    if (owner == 0) return report("Bad CCT: node->firstChild() != 0, line %d\n", 132);
    if (!closeEnough(self, hier))
        return report("Bad CCT: closeEnough(node->selfTime(), node->hierTime()), line %d\n", 133);
    if (!closeEnoughMemory(selfMem, hierMem))
        return report("Bad CCT: closeEnough(node->selfMemory(), node->hierMemory()), line %d\n", 134);
    if (methodID(owner) != methodID(index))
        return report("Bad CCT: pnode->methodID() == node->methodID(), line %d\n", 136);
    return 0;
}

// Walks the sibling chain once. A child met twice means the chain loops; Brent's cycle finding sees
// that with no list of the children, and only after every distinct child has had its parent checked,
// so the message is the one a full list would give, for any number of children.
bool NewCCT::childrenCheck(uint32_t index) const {
    uint64_t time = selfTime(index), memory = selfMemory(index);
    uint32_t saved = 0;
    uint64_t power = 1, run = 0;
    for (uint32_t child = firstChild(index); child != 0; child = nextSibling(child)) {
        if (parentNode(child) != index) {
            report("Bad CCT: nodes[child].parentNode() == index, line %d\n", 146);
            return false;
        }
        if (child == saved) {
            report("Bad CCT: visited[j] != child, line %d\n", 149);
            return false;
        }
        // A child after this node may not have had its own links checked yet.
        if (nextSibling(child) > numNodes_) {
            report("Bad CCT: 0 <= node->nextSibling() && node->nextSibling() <= numnodes, line %d\n", 122);
            return false;
        }
        time = saturatingAdd(time, hierTime(child));
        memory = saturatingAdd(memory, hierMemory(child));
        if (++run == power) {
            saved = child;
            power <<= 1;
            run = 0;
        }
    }
    // A sum that lands exactly on a half thousand rounds 500 away, one more than closeEnough allows; the
    // value calcData stores for it is sound all the same.
    if (!closeEnough(hierTime(index), time) && hierTime(index) != decodeTime(encodeTime(time))) {
        report("Bad CCT: closeEnough(node->hierTime(), hier_time), line %d\n", 156);
        return false;
    }
    if (!closeEnoughMemory(hierMemory(index), memory) &&
        hierMemory(index) != decodeMemory(encodeMemory(memory))) {
        report("Bad CCT: closeEnough(node->hierMemory(), hier_mem), line %d\n", 157);
        return false;
    }
    return true;
}

// Every node but the root has a parent (line 125), so a parent chain either reaches the root or loops.
// State per node: 0 unknown, 1 on the chain being followed, 2 known to reach the root.
bool NewCCT::parentChainsEndAtRoot() const {
    std::vector<uint8_t> state(size_t(numNodes_) + 1, 0);
    state[rootNode()] = 2;
    std::vector<uint32_t> chain;
    for (uint32_t i = 1; i <= numNodes_; ++i) {
        chain.clear();
        uint32_t x = i;
        while (state[x] == 0) {
            state[x] = 1;
            chain.push_back(x);
            x = parentNode(x);
        }
        if (state[x] == 1) return false;
        for (uint32_t c : chain) state[c] = 2;
    }
    return true;
}

int NewCCT::CheckCCT() const {
    const char* fits = "Bad CCT: 16 + 36 * (numnodes + 1) <= section size, line %d\n";
    if (!hasHeader_) return report(fits, 162);
    uint32_t n = numNodes(), root = rootNode();
    if (!(static_cast<int32_t>(n) > 0)) return report("Bad CCT: numnodes > 0, line %d\n", 163);
    if (!holdsNodes_) return report(fits, 162);
    if (!(1 <= root && root <= n))
        return report("Bad CCT: 1<=rootnode && rootnode <= numnodes, line %d\n", 164);
    if (methodID(root) != 0) return report("Bad CCT: nodes[rootnode].methodID() == 0, line %d\n", 165);
    if (parentNode(root) != 0) return report("Bad CCT: nodes[rootnode].parentNode() == 0, line %d\n", 166);
    if (nextSibling(root) != 0) return report("Bad CCT: nodes[rootnode].nextSibling() == 0, line %d\n", 167);
    for (uint32_t i = 1; i <= n; ++i) {
        if (CheckNode(i) != 0) return 1;
    }
    if (!parentChainsEndAtRoot())
        return report("Bad CCT: every parent chain ends at rootnode, line %d\n", 170);
    return 0;
}
