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

Dominator::Dominator(Genesis_Reference_Graph& successors, Genesis_Referrer_Graph& predecessors, int32_t,
                     int32_t n)
    : successors_(successors), predecessors_(predecessors), n_(n > 0 ? n : 0) {}

// The successors of every node in its record, in table order: a pass that counts them and places the
// lists too long for a record, one that copies.
bool Dominator::listSuccessors(Pass& pass) {
    pass.records.reset(size_t(n_));
    uint32_t placed = 0;
    for (int32_t x = 0; x < n_; ++x) {
        SuccessorRecord& r = pass.records[x];
        r.count = successors_.neighbourCount(x);
        if (r.count <= kInRecord) continue;
        if (r.count > uint32_t(INT32_MAX) - placed) return false;  // places must fit the record's ints
        r.inRecord[0] = int32_t(placed);
        placed += r.count;
    }
    pass.neighbours.reset(placed);
    for (int32_t x = 0; x < n_; ++x) {
        SuccessorRecord& r = pass.records[x];
        int32_t* to = r.count > kInRecord ? &pass.neighbours[uint32_t(r.inRecord[0])] : r.inRecord;
        for (uint32_t k = 0; k < r.count; ++k) {
            int32_t s = successors_.getSibling(x, int32_t(k));
            if (s == Abstract_Graph::kOutside || s >= n_) return false;
            to[k] = s == Abstract_Graph::kNoMore ? Abstract_Graph::kNullReference : s;
        }
    }
    return true;
}

// Depth-first numbering: a node is numbered when first met and its successors are taken in order. The
// walk keeps its own stack of the path, each entry with its next place in its node's successors, so
// going back up reads no scattered entry, and only as much of the stack takes memory as the walk goes
// deep. Whether a node was met is asked of a bit set small enough to stay in the caches; a node's
// successors come with its record, so going down costs one record. The records of a node's successors
// are asked for when it is met, and going back up, those of the next successors a few levels up.
void Dominator::number(int32_t start, Pass& pass) {
    struct Frame {
        int32_t number, node;
        uint32_t next;
    };
    const zvnative::LargeArray<SuccessorRecord>& records = pass.records;
    const zvnative::LargeArray<int32_t>& neighbours = pass.neighbours;
    zvnative::LargeArray<uint64_t> met{(size_t(n_) + 63) / 64};
    zvnative::LargeArray<Frame> stack{size_t(n_)};  // its pages are only taken when touched
    auto isMet = [&](int32_t node) { return (met[uint32_t(node) / 64] >> (uint32_t(node) % 64) & 1) != 0; };
    auto successor = [&](const SuccessorRecord& r, uint32_t k) {
        return r.count > kInRecord ? neighbours[uint32_t(r.inRecord[0]) + k] : r.inRecord[k];
    };
    int32_t count = 0, top = -1;
    auto visit = [&](int32_t node, int32_t parent) {
        met[uint32_t(node) / 64] |= uint64_t(1) << (uint32_t(node) % 64);
        pass.vertex[count] = node;
        pass.forest[count].ancestor = parent;
        stack[size_t(++top)] = {count++, node, 0};
        const SuccessorRecord& r = records[node];
        for (uint32_t k = 0; k < r.count; ++k) {
            int32_t s = successor(r, k);
            if (s >= 0 && !isMet(s)) __builtin_prefetch(&records[s]);
        }
    };
    auto prefetchUp = [&]() {
        constexpr int32_t kSuccessorsAhead = 3, kRecordsAhead = 6;
        if (top >= kSuccessorsAhead) {
            const Frame& f = stack[size_t(top - kSuccessorsAhead)];
            const SuccessorRecord& r = records[f.node];
            int32_t s = f.next < r.count ? successor(r, f.next) : -1;
            if (s >= 0 && !isMet(s)) __builtin_prefetch(&records[s]);
        }
        if (top >= kRecordsAhead) __builtin_prefetch(&records[stack[size_t(top - kRecordsAhead)].node]);
    };
    visit(start, -1);
    while (top >= 0) {
        Frame& f = stack[size_t(top)];
        const SuccessorRecord& r = records[f.node];
        int32_t next = Abstract_Graph::kNoMore;
        while (f.next < r.count) {
            int32_t s = successor(r, f.next++);
            if (s >= 0 && !isMet(s)) {
                next = s;
                break;
            }
        }
        if (next >= 0) {
            visit(next, f.number);
        } else {
            prefetchUp();
            pass.forest[f.number].label = count - 1;
            --top;
        }
    }
    pass.count = count;
}

// The predecessors of every numbered node, as numbers, in number order: one pass over the table in its
// own order counts them, a second copies them, so the tables are read in sequence. The copying asks
// ahead for the places of the nodes it comes to, then for the lines they are written to.
bool Dominator::listPredecessors(Pass& pass) {
    constexpr int32_t kAhead = 16;
    pass.first.reset(size_t(pass.count) + 1);
    for (int32_t x = 0; x < n_; ++x) {
        if (dfnum_[x] >= 0) pass.first[size_t(dfnum_[x]) + 1] = predecessors_.neighbourCount(x);
    }
    for (int32_t w = 0; w < pass.count; ++w) {
        if (pass.first[w + 1] > UINT32_MAX - pass.first[w]) return false;
        pass.first[w + 1] += pass.first[w];
    }
    pass.neighbours.reset(pass.first[pass.count]);
    for (int32_t x = 0; x < n_; ++x) {
        int32_t far = x + 2 * kAhead < n_ ? dfnum_[x + 2 * kAhead] : kUnreached;
        if (far >= 0) __builtin_prefetch(&pass.first[far]);
        int32_t near = x + kAhead < n_ ? dfnum_[x + kAhead] : kUnreached;
        if (near >= 0) __builtin_prefetch(&pass.neighbours[pass.first[near]], 1);
        if (x + kAhead < n_) {
            for (int32_t k = 0;; ++k) {
                int32_t p = predecessors_.getSibling(x + kAhead, k);
                if (p < Abstract_Graph::kNullReference || p == Abstract_Graph::kNoMore) break;
                if (p >= 0 && p < n_) __builtin_prefetch(&dfnum_[p]);
            }
        }
        int32_t w = dfnum_[x];
        if (w < 0) continue;
        uint32_t at = pass.first[w], end = pass.first[w + 1];
        for (int32_t k = 0; at + uint32_t(k) < end; ++k) {
            int32_t p = predecessors_.getSibling(x, k);
            if (p == Abstract_Graph::kOutside || p >= n_) return false;
            if (p == Abstract_Graph::kNoMore) break;
            pass.neighbours[at + uint32_t(k)] = p >= 0 ? dfnum_[p] : kUnreached;
        }
    }
    return true;
}

// The node of lowest semidominator on the forest path from v up to, not including, its top, nearest v
// on ties, with that semidominator in *semi. Path halving: each node met takes over the segment of the
// node above it (a farther label wins only when strictly lower) and points past it, so later walks are
// shorter; the labels met, in order, cover the whole path.
int32_t Dominator::eval(Pass& pass, int32_t v, int32_t* semi) {
    zvnative::LargeArray<ForestNode>& forest = pass.forest;
    const int32_t linked = pass.linkedFrom;
    int32_t best = v, bestSemi = INT32_MAX;
    for (int32_t x = v; x >= linked;) {
        ForestNode& fx = forest[x];
        int32_t a = fx.ancestor;
        if (a >= linked) {
            const ForestNode& fa = forest[a];
            if (fa.labelSemi < fx.labelSemi) {
                fx.label = fa.label;
                fx.labelSemi = fa.labelSemi;
            }
            fx.ancestor = fa.ancestor;
        }
        if (fx.labelSemi < bestSemi) {
            best = fx.label;
            bestSemi = fx.labelSemi;
        }
        x = fx.ancestor;
    }
    *semi = bestSemi;
    return best;
}

// Every number w from the last down: its semidominator from its predecessors, then its link to its
// parent p, then the dominators of the numbers waiting in p's bucket (their semidominator is p). The
// forest entries of the predecessors a few numbers ahead are asked for early, each walk's first two.
void Dominator::semidominators(Pass& pass) {
    constexpr int32_t kEntries = 12, kAncestors = 5;
    zvnative::LargeArray<ForestNode>& forest = pass.forest;
    pass.linkedFrom = pass.count;
    for (int32_t w = pass.count - 1; w >= 1; --w) {
        for (int32_t ahead : {kEntries, kAncestors}) {
            if (w <= ahead) continue;
            for (uint32_t i = pass.first[w - ahead]; i < pass.first[w - ahead + 1]; ++i) {
                int32_t v = pass.neighbours[i];
                if (v < 0) continue;
                if (ahead == kEntries) {
                    __builtin_prefetch(&forest[v]);
                } else if (forest[v].ancestor >= 0) {
                    __builtin_prefetch(&forest[forest[v].ancestor]);
                }
            }
        }
        int32_t p = forest[w].ancestor;  // still the parent: w is not linked yet
        int32_t s = p;
        for (uint32_t i = pass.first[w]; i < pass.first[w + 1]; ++i) {
            int32_t v = pass.neighbours[i];
            if (v < 0) continue;
            int32_t candidate = v;
            if (v > w) eval(pass, v, &candidate);
            if (candidate < s) s = candidate;
        }
        forest[w].label = w;
        forest[w].labelSemi = s;
        pass.bucketNext[w] = pass.bucketHead[s];
        pass.bucketHead[s] = w;
        pass.linkedFrom = w;  // links w to its parent p
        for (int32_t v = pass.bucketHead[p]; v >= 0; v = pass.bucketNext[v]) {
            int32_t ySemi;
            int32_t y = eval(pass, v, &ySemi);
            pass.idom[v] = ySemi == p ? p : kSameBase - y;
        }
        pass.bucketHead[p] = -1;
    }
}

// The semidominators alone, each number's in semi and its parent in idom, from the last number down as
// in semidominators. False, at once, when a predecessor numbered below a node is not above it in the
// tree (its last number below comes before the node): the short way could then differ from the textbook.
bool Dominator::semidominatorsOnly(Pass& pass) {
    constexpr int32_t kEntries = 12, kAncestors = 5;
    zvnative::LargeArray<ForestNode>& forest = pass.forest;
    pass.linkedFrom = pass.count;
    for (int32_t w = pass.count - 1; w >= 1; --w) {
        for (int32_t ahead : {kEntries, kAncestors}) {
            if (w <= ahead) continue;
            for (uint32_t i = pass.first[w - ahead]; i < pass.first[w - ahead + 1]; ++i) {
                int32_t v = pass.neighbours[i];
                if (v < 0) continue;
                if (ahead == kEntries) {
                    __builtin_prefetch(&forest[v]);
                } else if (v > w - ahead && forest[v].ancestor >= 0) {
                    __builtin_prefetch(&forest[forest[v].ancestor]);
                }
            }
        }
        int32_t p = forest[w].ancestor;
        int32_t s = p;
        for (uint32_t i = pass.first[w]; i < pass.first[w + 1]; ++i) {
            int32_t v = pass.neighbours[i];
            if (v < 0) continue;
            int32_t candidate = v;
            if (v > w) {
                eval(pass, v, &candidate);
            } else if (forest[v].label < w) {
                return false;  // v is not linked yet, so label is still its last number below
            }
            if (candidate < s) s = candidate;
        }
        forest[w].label = w;
        forest[w].labelSemi = s;
        pass.semi[w] = s;
        pass.idom[w] = p;
        pass.linkedFrom = w;
    }
    return true;
}

// In number order, each node's dominator from its parent's: the nearest dominator of the parent, or
// the parent itself, numbered no higher than the node's semidominator. Its dominators are final then.
void Dominator::nearestCommonAncestors(Pass& pass) {
    for (int32_t w = 1; w < pass.count; ++w) {
        int32_t x = pass.idom[w];
        while (x > pass.semi[w]) x = pass.idom[x];
        pass.idom[w] = x;
    }
}

// Numbers the nodes from start and leaves in pass.idom the dominator of every number, as entries of
// the numbered idom array, with pass.vertex and pass.count; dfnum_ is then released.
Dominator::Outcome Dominator::dominatorsByNumber(int32_t start, bool shortWay, Pass& pass) {
    pass.vertex.reset(n_);
    pass.forest.reset(n_);
    if (!listSuccessors(pass)) return kOutsideTables;
    number(start, pass);
    pass.records.release();
    pass.neighbours.release();
    dfnum_.reset(n_);
    dfnum_.fill(kUnreached);
    for (int32_t w = 0; w < pass.count; ++w) dfnum_[pass.vertex[w]] = w;
    if (!listPredecessors(pass)) return kOutsideTables;
    dfnum_.release();  // the main pass needs no node's number; they are put back at the end
    int32_t count = pass.count;
    pass.idom.reset(count);
    pass.idom.fill(kUnset);
    bool done = true;
    if (shortWay) {
        pass.semi.reset(count);
        done = semidominatorsOnly(pass);
        pass.forest.release();
        pass.first.release();
        pass.neighbours.release();
        if (done) nearestCommonAncestors(pass);
        pass.semi.release();
    } else {
        pass.bucketHead.reset(count);
        pass.bucketHead.fill(-1);
        pass.bucketNext.reset(count);
        semidominators(pass);
        pass.forest.release();
        pass.bucketHead.release();
        pass.bucketNext.release();
        pass.first.release();
        pass.neighbours.release();
    }
    return done ? kDone : kTablesDisagree;
}

int32_t Dominator::calculateDominators(int32_t start, const int32_t** result) {
    *result = nullptr;
    if (start < 0 || start >= n_) return -1;
    Pass pass;
    Outcome outcome = dominatorsByNumber(start, true, pass);
    if (outcome == kTablesDisagree) outcome = dominatorsByNumber(start, false, pass);
    if (outcome != kDone) return -1;
    int32_t count = pass.count;
    // A node whose dominator is that of an earlier node takes it once that one is final.
    for (int32_t w = 1; w < count; ++w) {
        if (pass.idom[w] <= kSameBase) pass.idom[w] = pass.idom[kSameBase - pass.idom[w]];
    }
    idom_.reset(n_);
    dfnum_.reset(n_);
    dfnum_.fill(kUnreached);
    dfnum_[pass.vertex[0]] = 0;
    for (int32_t w = 1; w < count; ++w) {
        int32_t d = pass.idom[w];
        idom_[pass.vertex[w]] = d == kUnset ? 0 : pass.vertex[d];
        dfnum_[pass.vertex[w]] = w;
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
