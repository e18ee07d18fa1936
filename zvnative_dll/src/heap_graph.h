// Graph adaptors over the mapped heap tables: nodes are object-table indexes and neighbours are read from
// the reference and referrer sequences on demand, so no graph is built in memory. getSibling(node, k) is
// the k-th neighbour: a node, kNoMore (-1) past the last, kNullReference (-2) for a null reference at that
// position, or kOutside (-3) when the tables lead outside their sections or the table (the caller ends
// its search with an error). In the Genesis graphs node 0 is a virtual root above all roots.
// The adaptors read (and Referrer_Graph's marks write) the tables they are given, which must outlive
// them. Single-threaded.
#ifndef ZVNATIVE_HEAP_GRAPH_H
#define ZVNATIVE_HEAP_GRAPH_H

#include <stdint.h>

#include <vector>

#include "heap_tables.h"

class Int_List;

class Abstract_Graph {
  public:
    static constexpr int32_t kNoMore = -1;
    static constexpr int32_t kNullReference = -2;
    static constexpr int32_t kOutside = -3;

    explicit Abstract_Graph(zvnative::HeapTables& tables) : tables_(tables) {}
    virtual int32_t getFirstChild(int32_t node) = 0;
    virtual int32_t getSibling(int32_t node, int32_t k) = 0;
    virtual int32_t getChildren(int32_t node, Int_List* list) = 0;

    uint32_t nodeCount() const { return tables_.elementCount(); }
    zvnative::HeapTables& tables() const { return tables_; }

  protected:
    ~Abstract_Graph() = default;
    bool isNode(int32_t node) const { return tables_.isElement(node); }
    // The object at start + k of a sequence, checked against the sequence and the table.
    int32_t sequenceEntry(zvnative::HeapSection sequence, uint32_t start, int32_t k) const;

    zvnative::HeapTables& tables_;
};

class Referrer_Graph : public Abstract_Graph {
  public:
    enum Mark : uint32_t { ON_PATH = 0x80000000, REACHES_ROOT = 0x40000000, DEAD_END = 0x20000000 };

    using Abstract_Graph::Abstract_Graph;
    int32_t getFirstChild(int32_t node) override { return getSibling(node, 0); }
    // The k-th referrer.
    int32_t getSibling(int32_t node, int32_t k) override;
    int32_t getChildren(int32_t, Int_List*) override { return 0; }

    // Node arguments below must be nodes of the table.
    bool isValid(int32_t node) const { return zvnative::heap::isOrdinary(tables_.typeOf(node)); }
    bool isTarget(int32_t node) const { return zvnative::heap::isRoot(tables_.typeOf(node)); }
    void setMark(int32_t node, Mark mark) { setWord0(node, word0(node) | mark); }
    void clearMark(int32_t node, Mark mark) { setWord0(node, word0(node) & ~uint32_t(mark)); }
    bool isMarked(int32_t node, Mark mark) const { return (word0(node) & mark) != 0; }
    void setMark(const int32_t* list, int32_t n, Mark mark);
    void clearMark(const int32_t* list, int32_t n, Mark mark);
    // From position n - 1 down, marks each node until one already has the mark: that position, or -1.
    int32_t checkSetMark(const int32_t* list, int32_t n, Mark mark);
    // Drops all three marks from every element.
    void clearMarks();
    uint32_t getNbrChildren(int32_t node) const {
        return tables_.objectWord(node, zvnative::heap::kReferrerCountWord);
    }
    void setNbrChildren(int32_t node, uint32_t n) {
        tables_.setObjectWord(node, zvnative::heap::kReferrerCountWord, n);
    }

  private:
    uint32_t word0(int32_t node) const { return tables_.objectWord(node, zvnative::heap::kTypeWord); }
    void setWord0(int32_t node, uint32_t w) { tables_.setObjectWord(node, zvnative::heap::kTypeWord, w); }
};

class Reference_Graph : public Abstract_Graph {
  public:
    using Abstract_Graph::Abstract_Graph;
    int32_t getFirstChild(int32_t node) override { return getSibling(node, 0); }
    // The k-th reference of an object of any type but 3.
    int32_t getSibling(int32_t node, int32_t k) override;
    int32_t getChildren(int32_t, Int_List*) override { return 0; }
};

class Genesis_Referrer_Graph final : public Referrer_Graph {
  public:
    using Referrer_Graph::Referrer_Graph;
    // Node 0 has none; a root's only referrer is node 0; objects of types 1 to 3 have their referrers.
    int32_t getSibling(int32_t node, int32_t k) override;
    // How many getSibling gives before kNoMore, read from the node's record alone.
    uint32_t neighbourCount(int32_t node) const;
    int32_t getFirstChild(int32_t node) override { return getSibling(node, 0); }
};

class Genesis_Reference_Graph final : public Reference_Graph {
  public:
    // Collects the roots of types 4 and 7 to 13, in that order of types, table order within each.
    explicit Genesis_Reference_Graph(zvnative::HeapTables& tables);
    // Node 0: the k-th root; types 1 to 4: their references; other types: the one object in word 8.
    int32_t getSibling(int32_t node, int32_t k) override;
    int32_t getFirstChild(int32_t node) override { return getSibling(node, 0); }
    int32_t getVirtualRootSibling(int32_t k) const {
        return k >= 0 && size_t(k) < roots_.size() ? roots_[k] : kNoMore;
    }
    // How many getSibling gives before kNoMore, read from the node's record alone.
    uint32_t neighbourCount(int32_t node) const;

  private:
    std::vector<int32_t> roots_;
};

#endif
