// Dominator: the immediate dominator of every heap object, by Lengauer and Tarjan's algorithm over the
// mapped tables: successors from a Genesis_Reference_Graph, predecessors from a Genesis_Referrer_Graph.
// Its answers are those of the algorithm's simple form, linking without compression, step for step:
// eval returns the same node, because a shortened path keeps the node of lowest semidominator nearest
// the start of the path, as the plain ancestor walk does; it only gets there in logarithmic time (path
// halving, which needs no stack), so long chains cost no more than short ones.
// The dominators come from the semidominators the short way (each node's is the nearest common ancestor,
// in the tree built so far, of its parent and its semidominator) when every predecessor numbered below
// a node is its ancestor in the depth-first tree, as in any one graph: both ways then give the graph's
// dominators. Tables that disagree can break that; the pass is then done again the textbook way, with
// buckets linked through one "next" array, so that they give its answer. The depth-first numbering
// keeps its own stack, so any depth works.
// The tables are far larger than the caches and would be read at random, so neither pass reads them:
// each object's successors are first copied into a record of its own (one pass in table order), so
// the depth-first numbering finds up to three of them in the one cache line it reads for the object,
// and then its predecessors, as numbers, into one compact array in number order for the main pass,
// whose forest entries come in ahead of time.
// Working memory while it runs, at most: 32 bytes per object and 4 per reference; while numbering, 32
// per object, 12 per level of depth and 4 per reference past an object's third.
// Single-threaded.
#ifndef ZVNATIVE_DOMINATOR_H
#define ZVNATIVE_DOMINATOR_H

#include <stdint.h>

#include <vector>

#include "heap_graph.h"
#include "large_array.h"

class Dominator {
  public:
    // root is where the caller will start; calculateDominators is given it again.
    Dominator(Genesis_Reference_Graph& successors, Genesis_Referrer_Graph& predecessors, int32_t root,
              int32_t n);

    // Runs from start: n, with *result pointing at the idom array (valid while this object lives);
    // -1 when the tables lead outside their sections. Unreached nodes and start keep idom 0.
    int32_t calculateDominators(int32_t start, const int32_t** result);
    int32_t getImmediateDominator(int32_t node) const { return idom_[node]; }
    // -2 for a node the numbering did not reach.
    int32_t getDfnum(int32_t node) const { return dfnum_[node]; }

  private:
    // What eval reads of a numbered node, side by side: one cache line per step of a path. The label's
    // semidominator is kept beside it, so comparing two labels reads no third entry; a node's own
    // semidominator is that of its label when it is linked. From the numbering on, ancestor is the
    // parent, and once the walk has left the node, label is the last number below it, until the main
    // pass links the node.
    struct ForestNode {
        int32_t ancestor, label, labelSemi;
    };
    // A node's successors (kNullReference for a null reference): in inRecord when there are no more
    // than kInRecord, else at neighbours[inRecord[0]] on.
    static constexpr uint32_t kInRecord = 3;
    struct SuccessorRecord {
        uint32_t count;
        int32_t inRecord[kInRecord];
    };
    // The arrays of the main pass are indexed by depth-first number, not by node.
    struct Pass {
        zvnative::LargeArray<ForestNode> forest;
        zvnative::LargeArray<int32_t> vertex, idom, bucketHead, bucketNext;
        zvnative::LargeArray<int32_t> semi;  // the short way only
        // While numbering, each node's successors, neighbours holding the longer lists. In the main
        // pass: the predecessors of number w, as numbers (kUnreached for a node not reached), at
        // neighbours[first[w]] .. neighbours[first[w + 1] - 1].
        zvnative::LargeArray<SuccessorRecord> records;
        zvnative::LargeArray<uint32_t> first;
        zvnative::LargeArray<int32_t> neighbours;
        int32_t count = 0;       // numbered nodes
        int32_t linkedFrom = 0;  // numbers at and above it are linked into the forest
    };

    bool listSuccessors(Pass& pass);
    void number(int32_t start, Pass& pass);
    enum Outcome { kDone, kTablesDisagree, kOutsideTables };
    Outcome dominatorsByNumber(int32_t start, bool shortWay, Pass& pass);
    bool listPredecessors(Pass& pass);
    void semidominators(Pass& pass);
    bool semidominatorsOnly(Pass& pass);
    static void nearestCommonAncestors(Pass& pass);
    static int32_t eval(Pass& pass, int32_t v, int32_t* semi);

    Genesis_Reference_Graph& successors_;
    Genesis_Referrer_Graph& predecessors_;
    int32_t n_;
    zvnative::LargeArray<int32_t> dfnum_;
    zvnative::LargeArray<int32_t> idom_;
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
