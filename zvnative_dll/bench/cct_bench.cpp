// Call-context tree benchmark (run by hand): a tree of N nodes (each node's parent one of the 100 nodes
// before it, so the tree is deep as well as wide), timed through calcData, the focus operations and the
// consistency check, against a floor of one pass that decodes every node's self time.
//   zvnative_cct_bench [nodes=10000000]
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "cct_layout.h"
#include "cct_scaling.h"
#include "new_cct.h"

using namespace zvnative;

namespace {

// Lays the tree out as a header, an unused slot 0 and nodes 1 to n, with node 1 as the root. Every
// parent has a lower number than its children. The root's own node gets no self time, method or
// calls here; it only receives its first-child link.
std::vector<uint8_t> makeTree(uint32_t n, std::mt19937& random) {
    std::vector<uint8_t> bytes(cct::kHeaderSize + (size_t(n) + 1) * cct::kNodeSize, 0);
    store32(&bytes[cct::kNumNodes], n);
    store32(&bytes[cct::kRootNode], 1);
    std::vector<uint32_t> lastChild(n + 1, 0);
    auto node = [&](uint32_t i) { return &bytes[cct::kHeaderSize + size_t(i) * cct::kNodeSize]; };
    for (uint32_t i = 2; i <= n; ++i) {
        // The distance back stays within the nodes that already exist: node 2 can only get parent
        // 1, node 50 one of 1 to 49, and node 500 one of 400 to 499.
        uint32_t back = std::uniform_int_distribution<uint32_t>(1, i - 1 < 100 ? i - 1 : 100)(random);
        uint32_t parent = i - back;
        uint8_t* p = node(i);
        cct::store48(p, cct::kSelfTimeLow, cct::kSelfTimeHigh, encodeTime(random() % 100000));
        cct::store24(p, cct::kSelfMemoryLow, cct::kSelfMemoryHigh, encodeMemory(random() % 5000));
        cct::store24(p, cct::kMethodLow, cct::kMethodHigh, 1 + random() % 5000);
        cct::store24(p, cct::kParentLow, cct::kParentHigh, parent);
        cct::store24(p, cct::kCallsLow, cct::kCallsHigh, 1);
        // Remembering each parent's last child lets a new node be appended at once, without
        // walking the sibling list. Zero means no child yet, which works because no node is
        // numbered 0.
        if (lastChild[parent] == 0) {
            cct::store24(node(parent), cct::kFirstChildLow, cct::kFirstChildHigh, i);
        } else {
            cct::store24(node(lastChild[parent]), cct::kSiblingLow, cct::kSiblingHigh, i);
        }
        lastChild[parent] = i;
    }
    return bytes;
}

// The same tree numbered in preorder, as a writer that walks its tree lays it out: each subtree is one
// run of nodes.
std::vector<uint8_t> inPreorder(const std::vector<uint8_t>& tree) {
    NewCCT in(const_cast<uint8_t*>(tree.data()), tree.size());
    uint32_t n = in.numNodes();
    // An explicit stack replaces recursion, which a tree this deep could drive past the call
    // stack's limit.
    std::vector<uint32_t> order, renumber(n + 1, 0), stack{1};
    order.reserve(n);
    while (!stack.empty()) {
        uint32_t x = stack.back();
        stack.pop_back();
        renumber[x] = uint32_t(order.size()) + 1;
        order.push_back(x);
        std::vector<uint32_t> children;
        for (uint32_t c = in.firstChild(x); c != 0; c = in.nextSibling(c)) children.push_back(c);
        // Children go on in reverse so that the first one is popped next and its whole subtree is
        // numbered before its sibling. If 1 has children 2 and 3, and 2 has child 4, the order is
        // 1, 2, 4, 3, so old node 4 becomes 3 and old node 3 becomes 4.
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
    }
    std::vector<uint8_t> out(tree.size(), 0);
    memcpy(out.data(), tree.data(), cct::kHeaderSize);
    // Links can be rewritten only once the walk is over, since a node's sibling gets its new
    // number after the node's whole subtree. A link of 0 means none and stays 0.
    for (uint32_t i = 1; i <= n; ++i) {
        const uint8_t* from = &tree[cct::kHeaderSize + size_t(order[i - 1]) * cct::kNodeSize];
        uint8_t* to = &out[cct::kHeaderSize + size_t(i) * cct::kNodeSize];
        memcpy(to, from, cct::kNodeSize);
        for (auto [low, high] : {std::pair<size_t, size_t>{cct::kParentLow, cct::kParentHigh},
                                 {cct::kFirstChildLow, cct::kFirstChildHigh},
                                 {cct::kSiblingLow, cct::kSiblingHigh}}) {
            uint32_t link = cct::load24(to, low, high);
            cct::store24(to, low, high, link == 0 ? 0 : renumber[link]);
        }
    }
    return out;
}

// Returns the CPU seconds of the whole process, not wall time, so that callers can relate one step
// to another.
template <typename Body>
double timed(const char* what, Body body) {
    double t0 = zvbench::cpuSeconds();
    body();
    double t = zvbench::cpuSeconds() - t0;
    printf("  %-44s %.3f s\n", what, t);
    return t;
}

}  // namespace

// The steps share one tree and build on each other's state, so their order matters: each exclusion
// is followed by a raised focus depth, a count and decrementCounters, then the depth is lowered
// again so the next one starts from the same level.
int main(int argc, char** argv) {
    uint32_t n = argc > 1 ? uint32_t(atol(argv[1])) : 10000000;
    // Node numbers are stored in 24-bit link fields, so a larger tree could not be linked.
    if (n > cct::kMax24) {
        fprintf(stderr, "a tree holds at most %u nodes\n", cct::kMax24);
        return 1;
    }
    // A fixed seed gives the same tree on every run, which keeps figures comparable.
    std::mt19937 random(7);
    std::vector<uint8_t> bytes = makeTree(n, random);
    NewCCT tree(bytes.data(), bytes.size());
    printf("tree of %u nodes (%.0f MB)\n", n, bytes.size() / 1e6);
    uint64_t sum = 0;
    double floor = timed("floor: decode every self time", [&] {
        for (uint32_t i = 1; i <= n; ++i) sum += tree.selfTime(i);
    });
    double calc = timed("calcData(root)", [&] { tree.calcData(1); });
    // Using the sum here also keeps the floor loop from being optimized away as dead code.
    if (tree.hierTime(1) == 0 && sum != 0) fprintf(stderr, "calcData: wrong answer\n");
    timed("CheckCCT (after calcData)", [&] {
        if (tree.CheckCCT() != 0) fprintf(stderr, "CheckCCT: fault\n");
    });
    // Called between the timed steps, so its pass over all nodes is not charged to any of them.
    auto included = [&] {
        uint32_t count = 0;
        for (uint32_t i = 1; i <= n; ++i) count += tree.isIncluded(i) ? 1 : 0;
        return count;
    };
    // A method no node has: the exclusion walks the whole tree.
    timed("excludeByFocus(root, absent method)", [&] { tree.excludeByFocus(1, cct::kMax24 - 1); });
    tree.setFocusDepth(tree.focusDepth() + 1);
    printf("  (%u of %u nodes still included)\n", included(), n);
    timed("calcData(root) over the focused tree", [&] { tree.calcData(1); });
    timed("decrementCounters", [&] { tree.decrementCounters(); });
    tree.setFocusDepth(tree.focusDepth() - 1);
    // A method of one node in 5000: in a tree this deep it cuts off most of it.
    timed("excludeByFocus(root, method 17)", [&] { tree.excludeByFocus(1, 17); });
    tree.setFocusDepth(tree.focusDepth() + 1);
    printf("  (%u of %u nodes still included)\n", included(), n);
    timed("decrementCounters", [&] { tree.decrementCounters(); });
    tree.setFocusDepth(tree.focusDepth() - 1);
    timed("includeByFocus(root)", [&] { tree.includeByFocus(1); });
    tree.setFlags(cct::kDirtyFlag);
    timed("clearFocus", [&] { tree.clearFocus(); });
    printf("calcData / floor = %.1fx\n", calc / floor);

    std::vector<uint8_t> ordered = inPreorder(bytes);
    // Frees the first tree before the second is measured. The view named tree still points into
    // that memory and must not be used from here on.
    bytes = std::vector<uint8_t>();
    NewCCT preorder(ordered.data(), ordered.size());
    printf("the same tree in preorder:\n");
    double orderedCalc = timed("calcData(root)", [&] { preorder.calcData(1); });
    timed("CheckCCT (after calcData)", [&] {
        if (preorder.CheckCCT() != 0) fprintf(stderr, "CheckCCT: fault\n");
    });
    timed("includeByFocus(root)", [&] { preorder.includeByFocus(1); });
    preorder.setFocusDepth(preorder.focusDepth() + 1);
    timed("excludeByFocus(root, absent method)", [&] { preorder.excludeByFocus(1, cct::kMax24 - 1); });
    // The floor is the one measured on the first numbering, so both ratios share a divisor and
    // compare directly.
    printf("calcData / floor = %.1fx\n", orderedCalc / floor);
    zvbench::printLoad();
    return 0;
}
