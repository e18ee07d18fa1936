// A list of element pointers stored 256 to a node. Elements fill the head node from headIndex up and
// every later node from slot 0; every node but the head and tail is full; an empty list has no node.
// Never owns its elements. Unguarded (one thread).
#ifndef KODEX_JB_LIST_H
#define KODEX_JB_LIST_H

#include <stddef.h>
#include <stdint.h>

#include "FixedSizeHeap.h"
#include "JB_Collection.h"
#include "JB_Enumeration.h"
#include "JB_LinkList.h"
#include "kodex_export.h"

class KODEX_EXPORT JB_List : public JB_AbstractList {
  public:
    static const uint32_t NODE_SIZE = 256;

    class KODEX_EXPORT Node : public JB_AbstractList::Node {
        KODEX_DECLARE_HEAP(2000, 2000);

      public:
        Node() {}
        ~Node() override;
        static void class_init();
        static void class_fini();
        void* slots[NODE_SIZE];
    };

    class KODEX_EXPORT Enumeration : public JB_Enumeration {
      public:
        explicit Enumeration(const JB_List* list);
        ~Enumeration() override;
        bool hasMoreElements() const override;
        void* peekNextElement() const override;
        void* nextElement() override;
        void setToStart() override;

      private:
        Node* current;
        uint32_t slot;
        uint32_t lastSlot;
    };

    JB_List();
    ~JB_List() override;
    void initialize() override;
    void finalize() override;
    void removeAll() override;
    void initialize0();
    void finalize0();

    virtual bool contains(void* e) const;
    virtual void* getHead() const;
    virtual void* getTail() const;
    virtual void prepend(void* e);
    virtual void prepend(const JB_List& other);  // element by element: reverses their order
    virtual void movePrepend(JB_List& other);    // other left empty; order kept only on aligned nodes
    virtual void append(void* e);
    virtual void append(const JB_List& other);
    virtual void moveAppend(JB_List& other);  // likewise
    virtual void* removeHead();               // null when empty
    virtual void* removeTail();               // null when empty
    virtual void newHeadNode();
    virtual void newTailNode();
    virtual void deleteHeadNode();
    virtual void deleteTailNode();

    uint32_t getHeadIndex() const { return headIndex; }
    uint32_t getTailIndex() const;  // check "count != 0"

    // A new enumeration at the first element; it belongs to this list.
    Enumeration* getEnumeration();

    Node* getFirstNode() const { return static_cast<Node*>(head); }
    Node* getLastNode() const { return static_cast<Node*>(tail); }

  protected:
    void recordEnumeration(Enumeration* e) { enumerations.append(e); }

    uint32_t headIndex;
    JB_LinkList enumerations;
};

#endif
