// A JB_List with constant-time access by position: indexes holds the node pointers in chain order (a
// JB_Vector itself, nesting once past 65536 elements) and exists exactly when there are two or more
// nodes. Index vectors come from the JB_Vector heap. Never owns its elements. Unguarded (one thread).
#ifndef KODEX_JB_VECTOR_H
#define KODEX_JB_VECTOR_H

#include <stdint.h>

#include "FixedSizeHeap.h"
#include "JB_List.h"
#include "kodex_export.h"

class KODEX_EXPORT JB_Vector : public JB_List {
    KODEX_DECLARE_HEAP(100, 100);

  public:
    class KODEX_EXPORT Enumeration : public JB_List::Enumeration {
      public:
        explicit Enumeration(const JB_Vector* v) : JB_List::Enumeration(v) {}
        ~Enumeration() override;
    };

    static void class_init();
    static void class_fini();

    JB_Vector();
    ~JB_Vector() override;
    void initialize() override;
    void finalize() override;
    void removeAll() override;
    void initialize0();
    void finalize0();

    void movePrepend(JB_List& other) override;  // the moved elements end up reversed
    void moveAppend(JB_List& other) override;   // order kept
    void newHeadNode() override;
    void newTailNode() override;
    void deleteHeadNode() override;
    void deleteTailNode() override;

    // The element at position i (0 = head). Unchecked against the count: callers test i < getCount().
    void* getIndex(uint32_t i) const {
        uint32_t p = i + headIndex;
        uint32_t k = p / NODE_SIZE;
        if (k == 0) return static_cast<Node*>(head)->slots[p];
        return nodeAt(k)->slots[p % NODE_SIZE];
    }

    Enumeration* getEnumeration();
    bool hasIndexes() const { return indexes != nullptr; }
    const JB_Vector* getIndexes() const { return indexes; }

  private:
    Node* nodeAt(uint32_t k) const;  // check "high == 0 || indexes != NULL"
    JB_Vector* indexes;
};

#endif
