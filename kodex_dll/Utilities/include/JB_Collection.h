// Bases of the library's containers: JB_Collection (an element count) and JB_AbstractList (a singly
// linked chain of nodes, with node-level operations that leave the count to the derived class).
// Containers never own their elements. Unguarded (one thread).
#ifndef KODEX_JB_COLLECTION_H
#define KODEX_JB_COLLECTION_H

#include <stdint.h>

#include "Finalizable.h"
#include "kodex_export.h"

class KODEX_EXPORT JB_Collection : public Finalizable {
  public:
    void initialize() override;
    virtual void removeAll();  // sets count to 0
    void initialize0() { count = 0; }
    void finalize0() {}
    uint32_t getCount() const { return count; }
    bool isEmpty() const { return count == 0; }

  protected:
    JB_Collection() : count(0) {}
    ~JB_Collection() = default;
    uint32_t count;
};

class KODEX_EXPORT JB_AbstractList : public JB_Collection {
  public:
    class KODEX_EXPORT Node {
      public:
        Node() : next(nullptr) {}
        virtual ~Node();
        Node* next;
    };

    JB_AbstractList() : head(nullptr), tail(nullptr) {}
    virtual ~JB_AbstractList();
    void initialize() override;
    void finalize() override;
    void removeAll() override;  // destroys every node through its virtual destructor
    void initialize0() { head = tail = nullptr; }
    void finalize0();  // calls the virtual removeAll()

    // The single-node operations are inline: every element added to or taken from a list runs them.
    void appendNode(Node* node) {
        node->next = nullptr;
        if (tail != nullptr)
            tail->next = node;
        else
            head = node;
        tail = node;
    }
    void prependNode(Node* node) {
        node->next = head;
        head = node;
        if (tail == nullptr) tail = node;
    }
    void appendNodeList(Node* h, Node* t);   // check "h != NULL && t != NULL"
    void prependNodeList(Node* h, Node* t);  // likewise
    Node* removeHeadNode() {                 // null when there are no nodes
        Node* node = head;
        if (node == nullptr) return nullptr;
        head = node->next;
        if (head == nullptr) tail = nullptr;
        node->next = nullptr;
        return node;
    }
    Node* removeTailNode();        // walks the chain
    Node* removeNode(Node* node);  // null when node is not in the chain; check "curr == node"
    Node* getHeadNode() const { return head; }
    Node* getTailNode() const { return tail; }
    uint32_t getNodeCount() const;  // walks the chain

    JB_AbstractList(const JB_AbstractList&) = delete;
    JB_AbstractList& operator=(const JB_AbstractList&) = delete;

  protected:
    Node* head;
    Node* tail;
};

#endif
