// List of 256-slot nodes.
#include "JB_List.h"

#include "kodex_class_registry.h"
#include "recovery_point.h"

KODEX_DEFINE_HEAP(JB_List::Node)

JB_List::Node::~Node() {}

void JB_List::Node::class_init() {
    fsHeap = new FixedSizeHeap(sizeof(Node), HEAP_CAPACITY, HEAP_INCREMENT);
}

void JB_List::Node::class_fini() {
    // This releases the heap's buffers whole, so no list may still hold nodes by then.
    delete fsHeap;
    fsHeap = nullptr;
}

KODEX_CLASS_LIFECYCLE(JB_List_Node, JB_List::Node);

JB_List::Enumeration::Enumeration(const JB_List* list)
    : JB_Enumeration(list), current(nullptr), slot(0), lastSlot(0) {
    setToStart();
}

JB_List::Enumeration::~Enumeration() {}

bool JB_List::Enumeration::hasMoreElements() const {
    return current != nullptr;
}

void* JB_List::Enumeration::peekNextElement() const {
    return current != nullptr ? current->slots[slot] : nullptr;
}

// Moves slot by slot up to lastSlot, then to the next node; current becomes null after the last
// element. lastSlot is fixed on entering a node, so elements appended to that node later are
// passed over until setToStart().
void* JB_List::Enumeration::nextElement() {
    if (current == nullptr) return nullptr;
    void* e = current->slots[slot];
    if (slot != lastSlot) {
        ++slot;
        return e;
    }
    const JB_List* list = static_cast<const JB_List*>(collection);
    current = static_cast<Node*>(current->next);
    slot = 0;
    // Nodes before the tail are filled to their end, so only the tail needs its own limit.
    lastSlot = current == list->getLastNode() ? list->getTailIndex() : NODE_SIZE - 1;
    return e;
}

void JB_List::Enumeration::setToStart() {
    const JB_List* list = static_cast<const JB_List*>(collection);
    current = list->getCount() != 0 ? list->getFirstNode() : nullptr;
    slot = list->getHeadIndex();
    // An empty list has no tail index to ask for.
    if (current == nullptr) return;
    lastSlot = current == list->getLastNode() ? list->getTailIndex() : NODE_SIZE - 1;
}

// Elements lie without gaps: the first in slot headIndex of the head node, the rest running on
// through full nodes to the tail. An empty list has no nodes and a headIndex of 0.
JB_List::JB_List() : headIndex(0) {}

JB_List::~JB_List() {
    finalize0();
}

void JB_List::initialize() {
    JB_AbstractList::initialize();
    initialize0();
}

void JB_List::finalize() {
    finalize0();
    JB_AbstractList::finalize();
}

void JB_List::initialize0() {
    headIndex = 0;
    enumerations.initialize();
}

void JB_List::finalize0() {
    // Runs before the enumerations are deleted; they still point at this list but are not read
    // again.
    removeAll();
    while (enumerations.getCount() != 0) delete static_cast<JB_Enumeration*>(enumerations.removeHead());
}

void JB_List::removeAll() {
    JB_AbstractList::removeAll();
    headIndex = 0;
}

uint32_t JB_List::getTailIndex() const {
    JB_CHECK_RETURN(count != 0, 0);
    // With headIndex 250 and 10 elements, 259 % 256 gives slot 3 of the second node.
    return (headIndex + count - 1) % NODE_SIZE;
}

// Compares pointers, not what they point to. left stops the search before the unused slots of the
// tail node, whose contents mean nothing.
bool JB_List::contains(void* e) const {
    uint32_t slot = headIndex;
    uint32_t left = count;
    for (Node* n = getFirstNode(); n != nullptr && left != 0; n = static_cast<Node*>(n->next), slot = 0)
        for (; slot < NODE_SIZE && left != 0; ++slot, --left)
            if (n->slots[slot] == e) return true;
    return false;
}

void* JB_List::getHead() const {
    return count != 0 ? getFirstNode()->slots[headIndex] : nullptr;
}

void* JB_List::getTail() const {
    return count != 0 ? getLastNode()->slots[getTailIndex()] : nullptr;
}

// The tail index is worked out here rather than through getTailIndex(): count is known to be non-zero
// at both places, and pools fill their lists through this path.
void JB_List::append(void* e) {
    // A new node is due when the last element sits in the final slot: headIndex 250 with 6
    // elements ends at 255, so the seventh goes to slot 0 of a new node.
    if (count == 0 || (headIndex + count - 1) % NODE_SIZE == NODE_SIZE - 1) {
        Node* before = getLastNode();
        newTailNode();
        // newTailNode() reports failure only by leaving the tail as it was.
        if (getLastNode() == before) return;  // no node to be had
    }
    ++count;
    getLastNode()->slots[(headIndex + count - 1) % NODE_SIZE] = e;
}

void JB_List::prepend(void* e) {
    // Zero means either an empty list or no room before the first element; both need a new head
    // node.
    if (headIndex == 0) {
        Node* before = getFirstNode();
        newHeadNode();
        if (getFirstNode() == before) return;
        // One past the end, so the decrement below gives slot 255. A first prepend to an empty
        // list therefore fills a node from its back.
        headIndex = NODE_SIZE;
    }
    --headIndex;
    ++count;
    getFirstNode()->slots[headIndex] = e;
}

void* JB_List::removeHead() {
    if (count == 0) return nullptr;
    void* e = getFirstNode()->slots[headIndex];
    ++headIndex;
    // The head node goes when its final slot has been used up or the list is now empty. Resetting
    // headIndex keeps prepend() from taking an empty list for one with room in front.
    if (count == 1 || headIndex == NODE_SIZE) {
        deleteHeadNode();
        headIndex = 0;
    }
    --count;
    return e;
}

void* JB_List::removeTail() {
    if (count == 0) return nullptr;
    uint32_t slot = getTailIndex();
    void* e = getLastNode()->slots[slot];
    // Tested before the slot, since a sole element may sit in any slot and headIndex must be reset
    // with it.
    if (count == 1) {
        deleteHeadNode();
        headIndex = 0;
    } else if (slot == 0) {
        // Slot 0 held the only element left in the tail node. Unlinking it walks the chain, but
        // just once for each node emptied.
        deleteTailNode();
    }
    --count;
    return e;
}

void JB_List::newHeadNode() {
    Node* node = new Node;
    if (node != nullptr) prependNode(node);
}

void JB_List::newTailNode() {
    Node* node = new Node;
    if (node != nullptr) appendNode(node);
}

void JB_List::deleteHeadNode() {
    delete removeHeadNode();
}

void JB_List::deleteTailNode() {
    delete removeTailNode();
}

// Elements are pushed to the front one by one, so they end up reversed: prepending 1, 2, 3 to a
// list holding 9 gives 3, 2, 1, 9.
void JB_List::prepend(const JB_List& other) {
    uint32_t slot = other.headIndex;
    uint32_t left = other.count;  // other may be this list
    for (Node* n = other.getFirstNode(); n != nullptr && left != 0; n = static_cast<Node*>(n->next), slot = 0)
        for (; slot < NODE_SIZE && left != 0; ++slot, --left) prepend(n->slots[slot]);
}

void JB_List::append(const JB_List& other) {
    uint32_t slot = other.headIndex;
    // Fixed before the loop, so appending a list to itself doubles it and stops.
    uint32_t left = other.count;
    for (Node* n = other.getFirstNode(); n != nullptr && left != 0; n = static_cast<Node*>(n->next), slot = 0)
        for (; slot < NODE_SIZE && left != 0; ++slot, --left) append(n->slots[slot]);
}

// Takes other's node chain as it stands; other keeps no node (a JB_Vector other drops its index).
void JB_List::moveAppend(JB_List& other) {
    // Chains can be joined only if this tail node is full and other starts at slot 0, or the slot
    // arithmetic breaks. The first loop brings other's headIndex to 0; the second fills this tail
    // from other's tail, which leaves that headIndex alone but does not keep other's order.
    if (&other == this || other.count == 0) return;
    if (count == 0) {
        head = other.head;
        tail = other.tail;
        count = other.count;
        headIndex = other.headIndex;
    } else {
        while (other.count != 0 && other.headIndex != 0) append(other.removeHead());
        while (other.count != 0 && getTailIndex() != NODE_SIZE - 1) append(other.removeTail());
        // Topping up may have used all of other's elements, leaving no chain to join.
        if (other.count == 0) return;
        appendNodeList(other.head, other.tail);
        count += other.count;
    }
    other.head = other.tail = nullptr;
    other.count = 0;
    other.headIndex = 0;
    // The fields are cleared first, so this call finds none of the moved nodes to delete.
    other.removeAll();
}

void JB_List::movePrepend(JB_List& other) {
    // The mirror of moveAppend(): other's tail node must end full and this list must start at slot
    // 0. Elements for the second loop come from other's head, because taking them from its tail
    // would undo the first.
    if (&other == this || other.count == 0) return;
    if (count == 0) {
        head = other.head;
        tail = other.tail;
        count = other.count;
        headIndex = other.headIndex;
    } else {
        while (other.count != 0 && other.getTailIndex() != NODE_SIZE - 1) prepend(other.removeTail());
        while (other.count != 0 && headIndex != 0) prepend(other.removeHead());
        if (other.count == 0) return;
        prependNodeList(other.head, other.tail);
        // The joined list starts where other did, which need not be slot 0.
        headIndex = other.headIndex;
        count += other.count;
    }
    other.head = other.tail = nullptr;
    other.count = 0;
    other.headIndex = 0;
    other.removeAll();
}

JB_List::Enumeration* JB_List::getEnumeration() {
    Enumeration* e = new Enumeration(this);
    recordEnumeration(e);
    return e;
}
