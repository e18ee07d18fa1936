// Indexed list: indexes (itself a JB_Vector) maps a node number to its node once there are two nodes.
#include "JB_Vector.h"

#include "kodex_class_registry.h"
#include "recovery_point.h"

// Lets a node be found by number without walking the chain. The overridden node hooks run the base
// list's operation first, then repeat the change in the index, so entry k stays the k-th node of
// the chain. The index is made with the second node and dropped when one node is left. Being a
// vector too, it gets an index of its own once its entries spread over two nodes.
KODEX_DEFINE_HEAP(JB_Vector)

void JB_Vector::class_init() {
    fsHeap = new FixedSizeHeap(sizeof(JB_Vector), HEAP_CAPACITY, HEAP_INCREMENT);
}

void JB_Vector::class_fini() {
    delete fsHeap;
    fsHeap = nullptr;
}

KODEX_CLASS_LIFECYCLE(JB_Vector, JB_Vector);

JB_Vector::Enumeration::~Enumeration() {}

JB_Vector::JB_Vector() : indexes(nullptr) {}

JB_Vector::~JB_Vector() {
    finalize0();
}

void JB_Vector::initialize() {
    JB_List::initialize();
    initialize0();
}

void JB_Vector::finalize() {
    finalize0();
    JB_List::finalize();
}

void JB_Vector::initialize0() {
    indexes = nullptr;
}

void JB_Vector::finalize0() {
    removeAll();
}

void JB_Vector::removeAll() {
    // Frees the index and any deeper levels, but not the nodes it points to; the base call
    // destroys those.
    delete indexes;
    indexes = nullptr;
    JB_List::removeAll();
}

JB_List::Node* JB_Vector::nodeAt(uint32_t k) const {
    uint32_t high = k;
    JB_CHECK_RETURN(high == 0 || indexes != NULL, getFirstNode());
    return static_cast<Node*>(indexes->getIndex(k));
}

void JB_Vector::newTailNode() {
    Node* old = getFirstNode();
    JB_List::newTailNode();
    Node* added = getLastNode();
    if (old == nullptr || added == old) return;  // first node, or none to be had
    if (indexes == nullptr) {
        indexes = new JB_Vector;
        if (indexes == nullptr) return;
        indexes->append(old);
    }
    indexes->append(added);
}

void JB_Vector::newHeadNode() {
    Node* old = getFirstNode();
    JB_List::newHeadNode();
    Node* added = getFirstNode();
    // An unchanged first node means the base call added none, so the index must not gain an entry.
    if (old == nullptr || added == old) return;
    if (indexes == nullptr) {
        indexes = new JB_Vector;
        if (indexes == nullptr) return;
        // Chain order: the new head becomes node 0 and the former only node becomes node 1.
        indexes->append(added);
        indexes->append(old);
        return;
    }
    indexes->prepend(added);
}

void JB_Vector::deleteHeadNode() {
    JB_List::deleteHeadNode();
    if (indexes == nullptr) return;
    indexes->removeHead();
    // Going from two nodes to one leaves a single entry, and the index goes.
    if (indexes->getCount() == 1) {
        JB_CHECK(head == tail);
        delete indexes;
        indexes = nullptr;
    }
}

void JB_Vector::deleteTailNode() {
    JB_List::deleteTailNode();
    if (indexes == nullptr) return;
    indexes->removeTail();
    if (indexes->getCount() == 1) {
        JB_CHECK(head == tail);
        delete indexes;
        indexes = nullptr;
    }
}

void JB_Vector::moveAppend(JB_List& other) {
    if (&other == this) return;
    append(other);
    other.removeAll();
}

void JB_Vector::movePrepend(JB_List& other) {
    // Moving a list into itself would end with removeAll() discarding every element.
    if (&other == this) return;
    // Goes element by element, which reverses them: moving 1, 2 in front of 3 gives 2, 1, 3.
    prepend(other);
    other.removeAll();
}

JB_Vector::Enumeration* JB_Vector::getEnumeration() {
    Enumeration* e = new Enumeration(this);
    recordEnumeration(e);
    return e;
}
