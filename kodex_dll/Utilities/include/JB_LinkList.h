// A singly linked list of element pointers whose nodes are recycled through the process-wide spare list
// JB_LinkList::unused (nodes never go back to their heap while the library runs; last freed, first reused,
// so a list mostly reuses nodes still hot in cache). Appending, prepending
// and whole-list moves are constant time. Never owns its elements. Unguarded (one thread).
#ifndef KODEX_JB_LINK_LIST_H
#define KODEX_JB_LINK_LIST_H

#include <stddef.h>
#include <stdint.h>

#include "FixedSizeHeap.h"
#include "JB_Collection.h"
#include "JB_Enumeration.h"
#include "kodex_export.h"

class KODEX_EXPORT JB_LinkList : public JB_AbstractList {
  public:
    class KODEX_EXPORT Node : public JB_AbstractList::Node {
        KODEX_DECLARE_HEAP(10000, 10000);

      public:
        Node() : data(nullptr) {}
        ~Node() override;
        static void class_init();
        static void class_fini();
        void* data;
    };

    class KODEX_EXPORT Enumeration : public JB_Enumeration {
        KODEX_DECLARE_HEAP(10000, 10000);

      public:
        explicit Enumeration(const JB_LinkList* list);
        ~Enumeration() override;
        static void class_init();
        static void class_fini();
        bool hasMoreElements() const override;
        void* peekNextElement() const override;
        void* nextElement() override;
        void setToStart() override;

      private:
        Node* current;
    };

    static kodex::PerThread<JB_AbstractList*> unused;  // spare nodes, made by class_init()
    static void class_init();
    static void class_fini();
    static Node* getEmptyNode();
    static void putEmptyNode(Node* node);

    JB_LinkList();
    ~JB_LinkList() override;
    void initialize() override;
    void finalize() override;
    // Splices the chain onto the front of unused. Inline for the empty list, which most lists are when
    // they are finalized (an instruction with nothing inserted before or after it).
    void removeAll() override {
        if (count != 0 || head != nullptr || tail != nullptr) removeAllNodes();
    }
    void initialize0();
    void finalize0();

    virtual bool contains(void* e) const;
    virtual void* getHead() const;
    virtual void* getTail() const;
    virtual void prepend(void* e);
    virtual void prepend(const JB_LinkList& other);  // element by element: reverses their order
    virtual void movePrepend(JB_LinkList& other);    // keeps their order; other left empty
    virtual void append(void* e);
    virtual void append(const JB_LinkList& other);
    virtual void moveAppend(JB_LinkList& other);
    virtual void* removeHead();  // null when empty
    // Moves the first node, element and all, to the front or the end of other: no node is taken or
    // given back. Null when this list is empty.
    void* moveHeadTo(JB_LinkList& other, bool front);
    virtual void* removeTail();   // null when empty; linear time
    virtual int remove(void* e);  // first occurrence: 1, else 0

    // A new enumeration at the first element; it belongs to this list.
    Enumeration* getEnumeration();

    Node* getFirstNode() const { return static_cast<Node*>(head); }

  private:
    void removeAllNodes();
    // The enumerations handed out, each held by a node of a chain of their own: one pointer, so that
    // the many lists that never hand one out stay small.
    Node* enumerations = nullptr;
};

#endif
