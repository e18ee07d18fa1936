// The count base and the node chain shared by the lists.
#include "JB_Collection.h"

#include "recovery_point.h"

void JB_Collection::initialize() {
    initialize0();
}

void JB_Collection::removeAll() {
    count = 0;
}

JB_AbstractList::Node::~Node() {}

// Most lists die empty: skip the call into removeAll() for them.
JB_AbstractList::~JB_AbstractList() {
    if (head != nullptr) finalize0();
}

void JB_AbstractList::initialize() {
    JB_Collection::initialize0();
    initialize0();
}

void JB_AbstractList::finalize() {
    finalize0();
    JB_Collection::finalize0();
}

// When the destructor calls this, the derived part is already gone, so removeAll() resolves to the
// version of this class.
void JB_AbstractList::finalize0() {
    removeAll();
}

void JB_AbstractList::removeAll() {
    Node* n = head;
    head = tail = nullptr;
    while (n != nullptr) {
        // The link must be read before the node holding it is deleted.
        Node* next = n->next;
        delete n;
        n = next;
    }
    count = 0;
}

// Splices in a chain already linked from h to t without walking it. count is not touched here;
// callers add what the chain holds.
void JB_AbstractList::appendNodeList(Node* h, Node* t) {
    JB_CHECK_RETURN(h != NULL && t != NULL, );
    t->next = nullptr;
    if (tail != nullptr)
        tail->next = h;
    else
        head = h;
    tail = t;
}

void JB_AbstractList::prependNodeList(Node* h, Node* t) {
    JB_CHECK_RETURN(h != NULL && t != NULL, );
    t->next = head;
    head = h;
    // In an empty list the chain's last node is the tail as well.
    if (tail == nullptr) tail = t;
}

// Nodes link forwards only, so the tail's predecessor is found by walking from the head, which
// costs time in proportion to the chain.
JB_AbstractList::Node* JB_AbstractList::removeTailNode() {
    if (head == nullptr) return nullptr;
    if (head == tail) return removeHeadNode();
    Node* prev = head;
    while (prev->next != tail) prev = prev->next;
    Node* node = tail;
    prev->next = nullptr;
    tail = prev;
    return node;
}

// Returns null for a node not in this list. The caller owns the unlinked node and adjusts count.
JB_AbstractList::Node* JB_AbstractList::removeNode(Node* node) {
    Node* prev = nullptr;
    Node* curr = head;
    while (curr != nullptr && curr != node) {
        prev = curr;
        curr = curr->next;
    }
    if (curr == nullptr) return nullptr;
    JB_CHECK_RETURN(curr == node, nullptr);
    if (prev != nullptr)
        prev->next = curr->next;
    else
        head = curr->next;
    // Removing the sole node leaves prev null, so head and tail both end up null.
    if (tail == curr) tail = prev;
    curr->next = nullptr;
    return curr;
}

// Counts nodes rather than elements; the two differ where one node holds many elements, as in
// JB_List.
uint32_t JB_AbstractList::getNodeCount() const {
    uint32_t n = 0;
    for (Node* p = head; p != nullptr; p = p->next) ++n;
    return n;
}
