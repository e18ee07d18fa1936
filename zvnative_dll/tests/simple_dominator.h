// The dominator algorithm in its plain textbook form, for comparison: Lengauer and Tarjan with linking
// but no path compression (eval walks the whole ancestor chain) and one 1024-entry bucket per reached
// node, over the same Genesis graphs. Only the depth-first numbering keeps an explicit stack, so deep
// heaps do not overflow the test's own stack. Used by the tests as a second opinion on graphs whose
// reference and referrer sequences disagree, and by the benchmark as the baseline.
#ifndef ZVNATIVE_TESTS_SIMPLE_DOMINATOR_H
#define ZVNATIVE_TESTS_SIMPLE_DOMINATOR_H

#include <stdint.h>

#include <memory>
#include <utility>
#include <vector>

#include "heap_graph.h"
#include "int_list.h"

namespace zvtest {

// idom per node (0 for unreached nodes and start); empty when the graphs lead outside the tables.
inline std::vector<int32_t> simpleDominators(Genesis_Reference_Graph& succ, Genesis_Referrer_Graph& pred,
                                             int32_t start, int32_t n) {
    std::vector<int32_t> dfnum(n, -2), vertex(n), parent(n), semi(n, -2), ancestor(n, -2), idom(n, 0),
        samedom(n, -2);
    std::vector<std::unique_ptr<Int_List>> bucket(n);
    int32_t count = 0;
    std::vector<std::pair<int32_t, int32_t>> stack;  // node, next successor position
    auto numberNode = [&](int32_t node, int32_t from) {
        dfnum[node] = count;
        vertex[count++] = node;
        parent[node] = from;
        bucket[node].reset(new Int_List());
        stack.push_back({node, 0});
    };
    numberNode(start, -1);
    while (!stack.empty()) {
        auto& top = stack.back();
        int32_t s = succ.getSibling(top.first, top.second++);
        if (s == Abstract_Graph::kOutside) return {};
        if (s == Abstract_Graph::kNoMore) {
            stack.pop_back();
        } else if (s >= 0 && dfnum[s] == -2) {
            numberNode(s, top.first);
        }
    }
    auto eval = [&](int32_t v) {
        if (ancestor[v] == -2) return v;
        int32_t best = v;
        for (int32_t x = v; ancestor[x] != -2; x = ancestor[x]) {
            if (dfnum[semi[x]] < dfnum[semi[best]]) best = x;
        }
        return best;
    };
    for (int32_t i = count - 1; i >= 1; --i) {
        int32_t w = vertex[i], p = parent[w], s = p;
        for (int32_t k = 0;; ++k) {
            int32_t v = pred.getSibling(w, k);
            if (v == Abstract_Graph::kOutside) return {};
            if (v == Abstract_Graph::kNoMore) break;
            if (v < 0 || dfnum[v] == -2) continue;
            int32_t candidate = dfnum[v] <= dfnum[w] ? v : semi[eval(v)];
            if (dfnum[candidate] < dfnum[s]) s = candidate;
        }
        semi[w] = s;
        bucket[s]->addElement(w);
        ancestor[w] = p;
        size_t size;
        const int32_t* members = bucket[p]->getList(&size);
        for (size_t j = 0; j < size; ++j) {
            int32_t v = members[j];
            int32_t y = eval(v);
            if (semi[y] == semi[v]) {
                idom[v] = p;
            } else {
                samedom[v] = y;
            }
        }
        bucket[p]->removeAllElements();
    }
    for (int32_t i = 1; i < count; ++i) {
        int32_t w = vertex[i];
        if (samedom[w] != -2) idom[w] = idom[samedom[w]];
    }
    return idom;
}

}  // namespace zvtest

#endif
