/*
 * Presents the object table as a graph in which getSibling returns a node's k-th neighbour or a
 * code for no more, outside or null. The referrer classes walk towards the roots and the reference
 * classes away from them; the Genesis variants add node 0 as a virtual root above all root
 * objects. Marks are kept in the type words of the table itself, so walks over the same table
 * share them and must clear them.
 */
#include "heap_graph.h"

#include "heap_snapshot_index.h"

using namespace zvnative;

int32_t Abstract_Graph::sequenceEntry(HeapSection sequence, uint32_t start, int32_t k) const {
    uint32_t value;
    if (!tables_.section(sequence).at(start, k, &value)) return kOutside;
    return tables_.isElement(value) ? int32_t(value) : kOutside;
}

int32_t Referrer_Graph::getSibling(int32_t node, int32_t k) {
    if (!isNode(node)) return kOutside;
    if (k < 0 || uint32_t(k) >= tables_.objectWord(node, heap::kReferrerCountWord)) return kNoMore;
    return sequenceEntry(kReferrerSeqSection, tables_.objectWord(node, heap::kReferrerStartWord), k);
}

void Referrer_Graph::setMark(const int32_t* list, int32_t n, Mark mark) {
    for (int32_t i = 0; i < n; ++i) setMark(list[i], mark);
}

void Referrer_Graph::clearMark(const int32_t* list, int32_t n, Mark mark) {
    for (int32_t i = 0; i < n; ++i) clearMark(list[i], mark);
}

// Works from the end of the list and stops at the first node already marked. With entry 1 of 4
// marked, it marks entries 3 and 2 and returns 1; those new marks stay set.
int32_t Referrer_Graph::checkSetMark(const int32_t* list, int32_t n, Mark mark) {
    for (int32_t i = n - 1; i >= 0; --i) {
        if (isMarked(list[i], mark)) return i;
        setMark(list[i], mark);
    }
    return -1;
}

void Referrer_Graph::clearMarks() {
    uint32_t n = tables_.elementCount();
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t w = tables_.objectWord(i, heap::kTypeWord);
        // The mask keeps the type, which shares this word with the marks.
        if ((w & heap::kMarkBits) != 0) tables_.setObjectWord(i, heap::kTypeWord, w & heap::kTypeMask);
    }
}

int32_t Reference_Graph::getSibling(int32_t node, int32_t k) {
    if (!isNode(node)) return kOutside;
    if (tables_.typeOf(node) == heap::kNoReferencesType) return kNoMore;
    if (k < 0 || uint32_t(k) >= tables_.objectWord(node, heap::kReferenceCountWord)) return kNoMore;
    uint32_t value;
    uint32_t start = tables_.objectWord(node, heap::kReferenceStartWord);
    if (!tables_.section(kReferenceSeqSection).at(start, k, &value)) return kOutside;
    // Tested before isElement, so that a stored 0 is reported as a null reference and not taken
    // for node 0.
    if (value == 0) return kNullReference;
    return tables_.isElement(value) ? int32_t(value) : kOutside;
}

int32_t Genesis_Referrer_Graph::getSibling(int32_t node, int32_t k) {
    if (!isNode(node)) return kOutside;
    if (node == 0) return kNoMore;
    uint32_t type = tables_.typeOf(node);
    // A root object has the virtual root as its one referrer, whatever its own referrer list
    // holds.
    if (heap::isRoot(type)) return k == 0 ? 0 : kNoMore;
    if (heap::isOrdinary(type)) return Referrer_Graph::getSibling(node, k);
    return kNoMore;
}

uint32_t Genesis_Referrer_Graph::neighbourCount(int32_t node) const {
    if (node == 0 || !isNode(node)) return 0;
    uint32_t type = tables_.typeOf(uint32_t(node));
    if (heap::isRoot(type)) return 1;
    return heap::isOrdinary(type) ? tables_.objectWord(uint32_t(node), heap::kReferrerCountWord) : 0;
}

Genesis_Reference_Graph::Genesis_Reference_Graph(HeapTables& tables) : Reference_Graph(tables) {
    int32_t index[kSnapshotIndexSize];
    // Without a snapshot index the list of roots stays empty, and node 0 counts no neighbours.
    if (!heapSnapshotIndex(tables, index)) return;
    for (uint32_t type : {4u, 7u, 8u, 9u, 10u, 11u, 12u, 13u}) {
        int position = snapshotIndexPosition(type);
        // The index holds a first element and a count for each type: first 20 and count 3 add the
        // nodes 20, 21 and 22.
        for (int32_t i = 0; i < index[position + 1]; ++i) roots_.push_back(index[position] + i);
    }
}

int32_t Genesis_Reference_Graph::getSibling(int32_t node, int32_t k) {
    if (!isNode(node)) return kOutside;
    if (node == 0) return getVirtualRootSibling(k);
    if (heap::hasReferenceList(tables_.typeOf(node))) return Reference_Graph::getSibling(node, k);
    if (k != 0) return kNoMore;
    // For types without a reference list this word is the single referred object itself, not a
    // position in the sequence.
    uint32_t referred = tables_.objectWord(node, heap::kReferenceStartWord);
    if (referred == 0) return kNullReference;
    return tables_.isElement(referred) ? int32_t(referred) : kOutside;
}

// Counts the slots, not the usable neighbours: getSibling may still answer null or outside for
// some of them.
uint32_t Genesis_Reference_Graph::neighbourCount(int32_t node) const {
    if (!isNode(node)) return 0;
    if (node == 0) return uint32_t(roots_.size());
    uint32_t type = tables_.typeOf(uint32_t(node));
    if (type == heap::kNoReferencesType) return 0;
    return heap::hasReferenceList(type) ? tables_.objectWord(uint32_t(node), heap::kReferenceCountWord) : 1;
}
