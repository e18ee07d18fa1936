// Immediate dominators over heap tables: the classic small cases, then random heaps checked against
// dominator sets computed by plain iteration, and heaps whose two sequences disagree checked against the
// textbook form of the algorithm.
#include "dominator.h"

#include <gtest/gtest.h>

#include <random>

#include "heap_builder.h"
#include "simple_dominator.h"

using zvtest::HeapBuilder;

namespace {

std::vector<int32_t> dominators() {
    std::vector<int32_t> idom;
    EXPECT_GE(getDominatorTree(&idom), 0);
    return idom;
}

TEST(Dominator, ChainTwoRootsDiamondAndUnreached) {
    {
        HeapBuilder h;
        uint32_t root = h.add(4), a = h.add(1), b = h.add(1);
        h.refer(root, a);
        h.refer(a, b);
        h.build();
        std::vector<int32_t> idom = dominators();
        EXPECT_EQ(idom[root], 0);
        EXPECT_EQ(idom[a], int32_t(root));
        EXPECT_EQ(idom[b], int32_t(a));
    }
    {
        HeapBuilder h;
        uint32_t r1 = h.add(4), r2 = h.add(4), c = h.add(1);
        h.refer(r1, c);
        h.refer(r2, c);
        h.build();
        EXPECT_EQ(dominators()[c], 0) << "two roots: the virtual root dominates";
    }
    {
        HeapBuilder h;
        uint32_t root = h.add(4), a = h.add(1), b = h.add(1), d = h.add(1);
        h.refer(root, a);
        h.refer(root, b);
        h.refer(a, d);
        h.refer(b, d);
        h.build();
        std::vector<int32_t> idom = dominators();
        EXPECT_EQ(idom[d], int32_t(root)) << "diamond";
        EXPECT_EQ(idom[a], int32_t(root));
    }
    {
        HeapBuilder h;
        uint32_t root = h.add(4), a = h.add(1), lost = h.add(1), lostChild = h.add(2);
        h.refer(root, a);
        h.refer(lost, lostChild);
        h.build();
        std::vector<int32_t> idom = dominators();
        EXPECT_EQ(idom[lost], 0) << "no root reaches it";
        EXPECT_EQ(idom[lostChild], 0);
        EXPECT_EQ(idom.size(), size_t(h.count()));
    }
}

TEST(Dominator, SingleReferenceRootsAndNullReferences) {
    HeapBuilder h;
    uint32_t r4 = h.add(4), r7 = h.add(7), a = h.add(1), b = h.add(1), c = h.add(3);
    h.refer(r4, 0);
    h.refer(r4, a);
    h.single(r7, b);
    h.refer(a, c);
    h.refer(b, c);
    h.build();
    std::vector<int32_t> idom = dominators();
    EXPECT_EQ(idom[a], int32_t(r4)) << "the null reference before it is skipped";
    EXPECT_EQ(idom[b], int32_t(r7)) << "a root of type 7 refers through word 8";
    EXPECT_EQ(idom[c], 0);
}

TEST(Dominator, ChainsAsLongAsTheHeap) {
    HeapBuilder h;
    uint32_t root = h.add(4), previous = root;
    const int kLength = 100000;
    for (int i = 0; i < kLength; ++i) {
        uint32_t next = h.add(1);
        h.refer(previous, next);
        h.refer(root, next);  // every element also held from above: the textbook form's worst case
        previous = next;
    }
    h.build();
    std::vector<int32_t> idom = dominators();
    for (uint32_t i = root + 1; i < h.count(); ++i) ASSERT_EQ(idom[i], int32_t(root)) << i;
}

TEST(Dominator, TablesLeadingOutsideGiveNoTree) {
    HeapBuilder h;
    uint32_t root = h.add(4), a = h.add(1);
    h.refer(root, a);
    h.layOut();
    h.setWord(a, zvnative::heap::kReferrerStartWord, 1000);  // referrers beyond the sequence
    h.select();
    std::vector<int32_t> idom;
    testing::internal::CaptureStderr();
    EXPECT_EQ(getDominatorTree(&idom), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("outside"), std::string::npos);

    HeapBuilder g;
    uint32_t groot = g.add(4);
    g.refer(groot, 77);  // an object beyond the table
    g.build();
    testing::internal::CaptureStderr();
    EXPECT_EQ(getDominatorTree(&idom), -1);
    testing::internal::GetCapturedStderr();
}

// A count below the table's: a reference or a referrer to an object past it is refused, not followed.
TEST(Dominator, ObjectsPastTheCountGiveNoTree) {
    HeapBuilder h;
    uint32_t root = h.add(4), a = h.add(1), b = h.add(1), last = h.add(1);
    h.refer(root, a);
    h.refer(a, b);
    h.extraReferrer(b, last);
    h.build();
    zvnative::HeapTables tables = zvnative::HeapTables::current();
    Genesis_Reference_Graph references(tables);
    Genesis_Referrer_Graph referrers(tables);
    const int32_t* idom;
    EXPECT_EQ(Dominator(references, referrers, 0, int32_t(last)).calculateDominators(0, &idom), -1)
        << "b's referrer is past the count";
    EXPECT_EQ(Dominator(references, referrers, 0, int32_t(b)).calculateDominators(0, &idom), -1)
        << "a's reference is past the count";
    Dominator whole(references, referrers, 0, int32_t(h.count()));
    ASSERT_EQ(whole.calculateDominators(0, &idom), int32_t(h.count()));
    EXPECT_EQ(idom[b], int32_t(a)) << "last is not reached, so its referrer counts for nothing";
}

// Referrers that no reference stands for, around a root r referring to a, b and d, and b to c. One
// from above c in the tree, or numbered after it, keeps the tree a depth-first tree of both sequences;
// one from a, numbered before c in another branch, does not, and the textbook form then leaves c in a
// bucket that is never emptied.
TEST(Dominator, ExtraReferrersGiveTheTextbookAnswer) {
    enum Node { kVirtualRoot, kR, kA, kB, kC, kD };
    struct Case {
        const char* what;
        Node referrer, expected;  // expected: c's dominator
    };
    const Case kCases[] = {
        {"from above in the tree", kR, kR},
        {"from a node numbered after", kD, kR},
        {"from a node numbered before, in another branch", kA, kVirtualRoot},
    };
    for (const Case& c : kCases) {
        HeapBuilder h;
        uint32_t node[6] = {0};
        node[kR] = h.add(4);
        for (int i = kA; i <= kD; ++i) node[i] = h.add(1);
        for (Node to : {kA, kB, kD}) h.refer(node[kR], node[to]);
        h.refer(node[kB], node[kC]);
        h.extraReferrer(node[kC], node[c.referrer]);
        h.build();
        zvnative::HeapTables tables = zvnative::HeapTables::current();
        Genesis_Reference_Graph references(tables);
        Genesis_Referrer_Graph referrers(tables);
        std::vector<int32_t> idom = dominators();
        EXPECT_EQ(idom, zvtest::simpleDominators(references, referrers, 0, int32_t(h.count()))) << c.what;
        EXPECT_EQ(idom[node[kC]], int32_t(node[c.expected])) << c.what;
    }
}

// A random heap in runs of types. When agreeing, roots and objects of types 5 and 6 are referred to by
// nothing, so the references and the referrers describe one graph, whose dominators plain iteration can
// find; otherwise anything may refer to anything and referrers may stand for no reference.
void makeRandomHeap(HeapBuilder& h, std::mt19937& random, bool agreeing) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    std::vector<uint32_t> typeOrder = {4, 1, 2, 3, 7, 8, 13, 14, 5, 6};
    std::shuffle(typeOrder.begin(), typeOrder.end(), random);
    std::vector<uint32_t> ordinary, all;
    std::vector<std::pair<uint32_t, uint32_t>> elements;  // index, type
    for (uint32_t type : typeOrder) {
        int runs = zvnative::heap::isOrdinary(type) ? pick(10, 120) : pick(0, 6);
        for (int i = 0; i < runs; ++i) {
            uint32_t e = h.add(type);
            elements.push_back({e, type});
            if (zvnative::heap::isOrdinary(type)) ordinary.push_back(e);
            all.push_back(e);
        }
    }
    auto target = [&]() -> uint32_t {
        if (!agreeing && pick(0, 4) == 0) return all[pick(0, int(all.size()) - 1)];  // roots, 5s and 6s too
        return ordinary.empty() || pick(0, 15) == 0 ? 0 : ordinary[pick(0, int(ordinary.size()) - 1)];
    };
    for (auto [e, type] : elements) {
        if (type == 3) continue;
        if (zvnative::heap::hasReferenceList(type)) {
            int refs = pick(type == 4 ? 1 : 0, type == 4 ? 6 : 4);
            for (int k = 0; k < refs; ++k) h.refer(e, target());
        } else {
            h.single(e, target());
        }
    }
    if (!agreeing) {
        for (int k = pick(0, int(all.size()) / 3); k > 0 && !ordinary.empty(); --k)
            h.extraReferrer(ordinary[pick(0, int(ordinary.size()) - 1)], all[pick(0, int(all.size()) - 1)]);
    }
    h.build();
}

// Dominator sets by iteration to a fixed point over the reached nodes (one bit set per node); idom(n) is
// n's dominator whose own set is largest.
std::vector<int32_t> iterativeDominators(const std::vector<std::vector<int32_t>>& succ) {
    size_t n = succ.size(), words = (n + 63) / 64;
    std::vector<std::vector<int32_t>> pred(n);
    std::vector<bool> reached(n, false);
    std::vector<int32_t> work = {0};
    reached[0] = true;
    while (!work.empty()) {
        int32_t u = work.back();
        work.pop_back();
        for (int32_t v : succ[u]) {
            pred[v].push_back(u);
            if (!reached[v]) {
                reached[v] = true;
                work.push_back(v);
            }
        }
    }
    std::vector<uint64_t> dom(n * words, ~uint64_t(0));
    auto set = [&](size_t v) { return &dom[v * words]; };
    auto has = [&](size_t v, size_t d) { return (set(v)[d / 64] >> (d % 64) & 1) != 0; };
    std::fill(set(0), set(0) + words, 0);
    set(0)[0] = 1;
    std::vector<uint64_t> next(words);
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t v = 1; v < n; ++v) {
            if (!reached[v]) continue;
            std::fill(next.begin(), next.end(), ~uint64_t(0));
            for (int32_t p : pred[v]) {
                for (size_t w = 0; w < words; ++w) next[w] &= set(p)[w];
            }
            next[v / 64] |= uint64_t(1) << (v % 64);
            if (!std::equal(next.begin(), next.end(), set(v))) {
                std::copy(next.begin(), next.end(), set(v));
                changed = true;
            }
        }
    }
    std::vector<int32_t> idom(n, 0);
    for (size_t v = 1; v < n; ++v) {
        if (!reached[v]) continue;
        size_t best = 0, bestSize = 0;
        for (size_t d = 0; d < n; ++d) {
            if (d == v || !has(v, d)) continue;
            size_t size = 0;
            for (size_t w = 0; w < words; ++w) size += size_t(__builtin_popcountll(set(d)[w]));
            if (size > bestSize) {
                best = d;
                bestSize = size;
            }
        }
        idom[v] = int32_t(best);
    }
    return idom;
}

// The graph the Genesis reference adaptor defines (its rules have their own cases above), as lists.
std::vector<std::vector<int32_t>> successorLists(Genesis_Reference_Graph& graph, uint32_t n) {
    std::vector<std::vector<int32_t>> succ(n);
    for (uint32_t u = 0; u < n; ++u) {
        for (int32_t k = 0;; ++k) {
            int32_t v = graph.getSibling(int32_t(u), k);
            if (v == Abstract_Graph::kNoMore) break;
            if (v >= 0) succ[u].push_back(v);
        }
    }
    return succ;
}

TEST(Dominator, RandomHeapsMatchIteratedDominatorSets) {
    std::mt19937 random(20240611);
    for (int round = 0; round < 300; ++round) {
        HeapBuilder h;
        makeRandomHeap(h, random, true);
        zvnative::HeapTables tables = zvnative::HeapTables::current();
        Genesis_Reference_Graph references(tables);
        std::vector<int32_t> expected = iterativeDominators(successorLists(references, h.count()));
        std::vector<int32_t> idom = dominators();
        ASSERT_EQ(idom, expected) << "round " << round;
    }
}

TEST(Dominator, DisagreeingSequencesGiveTheTextbookAnswer) {
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        HeapBuilder h;
        makeRandomHeap(h, random, false);
        zvnative::HeapTables tables = zvnative::HeapTables::current();
        Genesis_Reference_Graph references(tables);
        Genesis_Referrer_Graph referrers(tables);
        std::vector<int32_t> expected =
            zvtest::simpleDominators(references, referrers, 0, int32_t(h.count()));
        ASSERT_EQ(dominators(), expected) << "round " << round;
    }
}

}  // namespace
