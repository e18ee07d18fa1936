// Paths to roots: a depth-first search over referrers with an explicit stack of nodes and of the
// positions they were found at, using the three marks in the object records. ON_PATH is the current
// chain, REACHES_ROOT a node from which a root was reached, DEAD_END a node searched without reaching
// one (not searched again in this run). Every mark is cleared at the end, whatever happened.
#include "dominator.h"
#include "heap_tables.h"
#include "int_list.h"

using std::vector;

namespace {

using Mark = Referrer_Graph::Mark;

// The first referrer of node at position from or later that is not on the current chain: its position,
// -1 when there is none, kOutside when the tables lead outside.
int32_t nextOffPath(Referrer_Graph& graph, int32_t node, int32_t from, int32_t* referrer) {
    for (int32_t k = from;; ++k) {
        int32_t e = graph.getSibling(node, k);
        if (e == Abstract_Graph::kOutside) return Abstract_Graph::kOutside;
        if (e == Abstract_Graph::kNoMore) return -1;
        if (e >= 0 && !graph.isMarked(e, Referrer_Graph::ON_PATH)) {
            *referrer = e;
            return k;
        }
    }
}

// The search itself; false when the tables lead outside their sections.
bool searchToRoots(Referrer_Graph& graph, int32_t object, Int_List& nodes, Int_List& positions,
                   vector<int32_t>* result) {
    if (!graph.isValid(object) || graph.getNbrChildren(object) == 0) return true;
    nodes.addElement(object);
    positions.addElement(-1);
    graph.setMark(object, Referrer_Graph::ON_PATH);
    int32_t e = 0;
    int32_t k = nextOffPath(graph, object, 0, &e);
    if (k == Abstract_Graph::kOutside) return false;
    while (k >= 0) {
        if (!nodes.addElement(e) || !positions.addElement(k)) return false;
        bool reachesRoot = graph.isMarked(e, Referrer_Graph::REACHES_ROOT);
        bool expand = false;
        if (graph.isTarget(e) || (reachesRoot && !graph.isMarked(e, Referrer_Graph::ON_PATH))) {
            // A node that already reaches a root passes the mark on to the chain below it: marking
            // starts under it, so the chain is not mistaken for one that has its mark already.
            size_t count;
            const int32_t* chain = nodes.getList(&count);
            int32_t from = int32_t(count) - (reachesRoot ? 1 : 0);
            int32_t marked = graph.checkSetMark(chain, from, Referrer_Graph::REACHES_ROOT);
            for (int32_t i = marked + 1; i < from; ++i) result->push_back(chain[i]);
        } else if (!graph.isMarked(e, Referrer_Graph::DEAD_END)) {
            graph.setMark(e, Referrer_Graph::ON_PATH);
            int32_t next;
            int32_t at = nextOffPath(graph, e, 0, &next);
            if (at == Abstract_Graph::kOutside) return false;
            if (at >= 0) {
                e = next;
                k = at;
                expand = true;
            }
        }
        if (expand) continue;
        // Backtrack until some node on the chain has a referrer left to try.
        k = -1;
        while (k < 0 && !nodes.isEmpty()) {
            int32_t top = nodes.removeLastElement();
            int32_t position = positions.removeLastElement();
            graph.clearMark(top, Referrer_Graph::ON_PATH);
            if (!graph.isMarked(top, Referrer_Graph::REACHES_ROOT))
                graph.setMark(top, Referrer_Graph::DEAD_END);
            if (nodes.isEmpty()) break;
            k = nextOffPath(graph, nodes.peekLastElement(), position + 1, &e);
            if (k == Abstract_Graph::kOutside) return false;
        }
    }
    return true;
}

}  // namespace

int32_t Heap_Graph::getNodesObject2Roots(Referrer_Graph& referrers, int32_t object, vector<int32_t>* result) {
    result->clear();
    if (!referrers.tables().isElement(object)) return 0;
    Int_List nodes, positions;
    bool ok = searchToRoots(referrers, object, nodes, positions, result);
    referrers.clearMarks();
    if (!ok) {
        result->clear();
        return -1;
    }
    return int32_t(result->size());
}

int32_t getDominatorTree(vector<int32_t>* result) {
    zvnative::HeapTables tables = zvnative::HeapTables::current();
    int32_t n = int32_t(tables.elementCount());
    result->clear();
    if (n < 1) return 0;
    Genesis_Reference_Graph references(tables);
    Genesis_Referrer_Graph referrers(tables);
    int32_t count = Heap_Graph::getDominatorTree(references, referrers, 0, n, result);
    if (count < 0) zvnative::reportHeapFault("Heap tables lead outside their sections; no dominator tree");
    return count;
}

int32_t getNodesObject2Roots(int32_t object, vector<int32_t>* result) {
    zvnative::HeapTables tables = zvnative::HeapTables::current();
    Referrer_Graph referrers(tables);
    int32_t count = Heap_Graph::getNodesObject2Roots(referrers, object, result);
    if (count < 0) zvnative::reportHeapFault("Heap tables lead outside their sections; no paths to roots");
    return count;
}
