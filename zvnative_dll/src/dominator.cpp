#include "dominator.h"

using std::vector;

namespace {
constexpr int32_t kUnreached = -2;
// Entries of the numbered idom array: a number (0 and up); kUnset, for a node whose bucket was never
// emptied, which ends as node 0 as in the node-indexed form; or, at kSameBase and below, "the same
// dominator as number kSameBase - entry", resolved in the last pass.
constexpr int32_t kUnset = -1;
constexpr int32_t kSameBase = -3;
}  // namespace

Dominator::Dominator(Genesis_Reference_Graph& successors, Genesis_Referrer_Graph& predecessors, int32_t root,
                     int32_t n)
    : successors_(successors), predecessors_(predecessors), root_(root), n_(n > 0 ? n : 0) {}

// Depth-first numbering: a node is numbered when first met, its successors are taken in order, and the
// walk returns through the parent links, so the only stack is parent[] and each node's next position.
bool Dominator::number(int32_t start, vector<int32_t>& vertex, vector<int32_t>& parent,
                       vector<int32_t>& next) {
    int32_t count = 0;
    dfnum_[start] = count;
    vertex[count] = start;
    parent[count] = -1;
    next[count] = 0;
    ++count;
    int32_t u = 0;  // the number of the node being visited
    while (u >= 0) {
        int32_t node = vertex[u];
        int32_t successor;
        for (;;) {
            successor = successors_.getSibling(node, next[u]++);
            if (successor == Abstract_Graph::kOutside) return false;
            if (successor == Abstract_Graph::kNoMore) break;
            if (successor >= 0 && dfnum_[successor] == kUnreached) break;
        }
        if (successor == Abstract_Graph::kNoMore) {
            u = parent[u];
            continue;
        }
        dfnum_[successor] = count;
        vertex[count] = successor;
        parent[count] = u;
        next[count] = 0;
        u = count++;
    }
    return true;
}

// The node of lowest semidominator on the forest path from v up to, not including, its top; nearest v
// on ties. Compression walks the path once, then shortcuts every node on it to the top's child,
// keeping in label the best node of the part it skipped (a farther node wins only when strictly lower).
int32_t Dominator::eval(Pass& pass, int32_t v) {
    vector<int32_t>& ancestor = pass.ancestor;
    vector<int32_t>& label = pass.label;
    const vector<int32_t>& semi = pass.semi;
    if (v < pass.linkedFrom) return v;
    pass.path.clear();
    for (int32_t x = v; ancestor[x] >= pass.linkedFrom; x = ancestor[x]) pass.path.push_back(x);
    for (size_t i = pass.path.size(); i-- > 0;) {
        int32_t y = pass.path[i];
        int32_t a = ancestor[y];
        if (semi[label[a]] < semi[label[y]]) label[y] = label[a];
        ancestor[y] = ancestor[a];
    }
    return label[v];
}

bool Dominator::semidominators(Pass& pass) {
    int32_t last = pass.linkedFrom - 1;
    for (int32_t w = last; w >= 1; --w) {
        int32_t p = pass.ancestor[w];  // still the parent: w is not linked yet
        int32_t s = p;
        int32_t node = pass.vertex[w];
        for (int32_t k = 0;; ++k) {
            int32_t predecessor = predecessors_.getSibling(node, k);
            if (predecessor == Abstract_Graph::kOutside) return false;
            if (predecessor == Abstract_Graph::kNoMore) break;
            if (predecessor < 0 || dfnum_[predecessor] == kUnreached) continue;
            int32_t v = dfnum_[predecessor];
            int32_t candidate = v <= w ? v : pass.semi[eval(pass, v)];
            if (candidate < s) s = candidate;
        }
        pass.semi[w] = s;
        pass.bucketNext[w] = pass.bucketHead[s];
        pass.bucketHead[s] = w;
        pass.label[w] = w;
        pass.linkedFrom = w;  // links w to its parent p
        for (int32_t v = pass.bucketHead[p]; v >= 0; v = pass.bucketNext[v]) {
            int32_t y = eval(pass, v);
            pass.idom[v] = pass.semi[y] == pass.semi[v] ? p : kSameBase - y;
        }
        pass.bucketHead[p] = -1;
    }
    return true;
}

int32_t Dominator::calculateDominators(int32_t start, const int32_t** result) {
    *result = nullptr;
    dfnum_.assign(n_, kUnreached);
    idom_.assign(n_, 0);
    if (start < 0 || start >= n_) return -1;
    Pass pass;
    pass.vertex.resize(n_);
    pass.ancestor.resize(n_);
    pass.semi.resize(n_);
    if (!number(start, pass.vertex, pass.ancestor, pass.semi)) return -1;
    int32_t count = 0;
    for (int32_t d : dfnum_) count += d >= 0 ? 1 : 0;
    pass.label.resize(count);
    pass.idom.assign(count, kUnset);
    pass.bucketHead.assign(count, -1);
    pass.bucketNext.resize(count);
    pass.linkedFrom = count;
    if (!semidominators(pass)) return -1;
    // A node whose dominator is that of an earlier node takes it once that one is final.
    for (int32_t w = 1; w < count; ++w) {
        if (pass.idom[w] <= kSameBase) pass.idom[w] = pass.idom[kSameBase - pass.idom[w]];
    }
    for (int32_t w = 1; w < count; ++w) {
        int32_t d = pass.idom[w];
        idom_[pass.vertex[w]] = d == kUnset ? 0 : pass.vertex[d];
    }
    *result = idom_.data();
    return n_;
}

int32_t Heap_Graph::getDominatorTree(Genesis_Reference_Graph& references, Genesis_Referrer_Graph& referrers,
                                     int32_t root, int32_t n, vector<int32_t>* result) {
    Dominator dominator(references, referrers, root, n);
    const int32_t* idom;
    int32_t count = dominator.calculateDominators(root, &idom);
    if (count < 0) return -1;
    result->assign(idom, idom + count);
    return count;
}
