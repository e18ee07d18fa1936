// Dominator: the immediate dominator of every heap object, by Lengauer and Tarjan's algorithm over the
// mapped tables: successors from a Genesis_Reference_Graph, predecessors from a Genesis_Referrer_Graph.
// Its answers are those of the algorithm's simple form, linking without compression, step for step:
// eval returns the same node, because a compressed path keeps the node of lowest semidominator nearest
// the start of the path, as the plain ancestor walk does; it only gets there in near-constant time, so
// long chains cost no more than short ones. Buckets are linked through one "next" array, so they take no
// room until used, and the depth-first numbering keeps its stack in the parent links, so any depth works.
// Working memory while it runs: eight ints per reached object at most, and the compression stack.
// Single-threaded.
#ifndef ZVNATIVE_DOMINATOR_H
#define ZVNATIVE_DOMINATOR_H

#include <stdint.h>

#include <vector>

#include "heap_graph.h"

class Dominator {
  public:
    Dominator(Genesis_Reference_Graph& successors, Genesis_Referrer_Graph& predecessors, int32_t root,
              int32_t n);

    // Runs from start: n, with *result pointing at the idom array (valid while this object lives);
    // -1 when the tables lead outside their sections. Unreached nodes and start keep idom 0.
    int32_t calculateDominators(int32_t start, const int32_t** result);
    int32_t getImmediateDominator(int32_t node) const { return idom_[node]; }
    // -2 for a node the numbering did not reach.
    int32_t getDfnum(int32_t node) const { return dfnum_[node]; }

  private:
    // The arrays of the main pass are indexed by depth-first number, not by node.
    struct Pass {
        std::vector<int32_t> vertex, ancestor, semi, label, idom, bucketHead, bucketNext;
        std::vector<int32_t> path;  // the compression stack
        int32_t linkedFrom = 0;     // numbers at and above it are linked into the forest
    };

    bool number(int32_t start, std::vector<int32_t>& vertex, std::vector<int32_t>& parent,
                std::vector<int32_t>& next);
    bool semidominators(Pass& pass);
    static int32_t eval(Pass& pass, int32_t v);

    Genesis_Reference_Graph& successors_;
    Genesis_Referrer_Graph& predecessors_;
    int32_t root_;
    int32_t n_;
    std::vector<int32_t> dfnum_;
    std::vector<int32_t> idom_;
};

// The heap queries over the graphs.
class Heap_Graph {
  public:
    // A Dominator from root over n nodes: n with the idom array in *result, or -1.
    static int32_t getDominatorTree(Genesis_Reference_Graph& references, Genesis_Referrer_Graph& referrers,
                                    int32_t root, int32_t n, std::vector<int32_t>* result);
    // The nodes on referrer chains from object to roots: their number, with them in *result; -1 when the
    // tables lead outside their sections. Every mark is cleared afterwards.
    static int32_t getNodesObject2Roots(Referrer_Graph& referrers, int32_t object,
                                        std::vector<int32_t>* result);
};

// The same over the snapshot that resetFileInfo selected: the whole object table from the virtual root,
// and paths through the plain referrer graph.
int32_t getDominatorTree(std::vector<int32_t>* result);
int32_t getNodesObject2Roots(int32_t object, std::vector<int32_t>* result);

#endif
