// Singly linked list with recycled nodes (JB_LinkList::unused).
// The spare list is a stack: the node freed last is taken first, while it is still in cache.
#include "JB_LinkList.h"

#include "kodex_class_registry.h"
#include "recovery_point.h"

KODEX_DEFINE_HEAP(JB_LinkList::Node)
KODEX_DEFINE_HEAP(JB_LinkList::Enumeration)

kodex::PerThread<JB_AbstractList*> JB_LinkList::unused KODEX_THREAD_SLOT;

JB_LinkList::Node::~Node() {}

void JB_LinkList::Node::class_init() {
    fsHeap = new FixedSizeHeap(sizeof(Node), HEAP_CAPACITY, HEAP_INCREMENT);
}

void JB_LinkList::Node::class_fini() {
    delete fsHeap;
    fsHeap = nullptr;
}

void JB_LinkList::Enumeration::class_init() {
    fsHeap = new FixedSizeHeap(sizeof(Enumeration), HEAP_CAPACITY, HEAP_INCREMENT);
}

void JB_LinkList::Enumeration::class_fini() {
    delete fsHeap;
    fsHeap = nullptr;
}

void JB_LinkList::class_init() {
    unused = new JB_AbstractList;
}

void JB_LinkList::class_fini() {
    delete unused;  // its nodes go back to the node heap, which is torn down next
    unused = nullptr;
}

KODEX_CLASS_LIFECYCLE(JB_LinkList_Node, JB_LinkList::Node);
KODEX_CLASS_LIFECYCLE(JB_LinkList_Enumeration, JB_LinkList::Enumeration);
KODEX_CLASS_LIFECYCLE(JB_LinkList, JB_LinkList);

namespace {
// getEmptyNode() for this file's own callers, inlined: the exported one is reached through the PLT.
inline JB_LinkList::Node* takeEmptyNode() {
    JB_LinkList::Node* node = nullptr;
    if (JB_AbstractList* spares = JB_LinkList::unused) {
        node = static_cast<JB_LinkList::Node*>(spares->removeHeadNode());
        // Spares lie scattered over the node heap: fetch the next one's line while this one is used.
        __builtin_prefetch(spares->getHeadNode(), 1);
    }
    if (node == nullptr) node = new JB_LinkList::Node;
    if (node != nullptr) node->data = nullptr;
    return node;
}
}  // namespace

JB_LinkList::Node* JB_LinkList::getEmptyNode() {
    return takeEmptyNode();
}

void JB_LinkList::putEmptyNode(Node* node) {
    node->data = nullptr;
    if (unused != nullptr)
        unused->prependNode(node);
    else
        delete node;
}

JB_LinkList::Enumeration::Enumeration(const JB_LinkList* list) : JB_Enumeration(list), current(nullptr) {
    setToStart();
}

JB_LinkList::Enumeration::~Enumeration() {}

bool JB_LinkList::Enumeration::hasMoreElements() const {
    return current != nullptr;
}

void* JB_LinkList::Enumeration::peekNextElement() const {
    return current != nullptr ? current->data : nullptr;
}

void* JB_LinkList::Enumeration::nextElement() {
    if (current == nullptr) return nullptr;
    void* e = current->data;
    current = static_cast<Node*>(current->next);
    return e;
}

void JB_LinkList::Enumeration::setToStart() {
    current = static_cast<const JB_LinkList*>(collection)->getFirstNode();
}

JB_LinkList::JB_LinkList() {}

JB_LinkList::~JB_LinkList() {
    finalize0();
}

void JB_LinkList::initialize() {
    JB_AbstractList::initialize();
    initialize0();
}

void JB_LinkList::finalize() {
    finalize0();
    JB_AbstractList::finalize();
}

void JB_LinkList::initialize0() {
    enumerations = nullptr;
}

void JB_LinkList::finalize0() {
    JB_LinkList::removeAll();  // no class derives from this one: spare the virtual call
    if (enumerations == nullptr) return;
    // The chain holds the newest first; they go back to their heap in the order they were handed out.
    Node* oldest = nullptr;
    while (Node* record = enumerations) {
        enumerations = static_cast<Node*>(record->next);
        record->next = oldest;
        oldest = record;
    }
    while (Node* record = oldest) {
        oldest = static_cast<Node*>(record->next);
        delete static_cast<Enumeration*>(record->data);
        delete record;
    }
}

void JB_LinkList::removeAllNodes() {
    if (count == 0) {
        JB_CHECK(head == NULL && tail == NULL);
        return;
    }
    Node* h = static_cast<Node*>(head);
    Node* t = static_cast<Node*>(tail);
    head = tail = nullptr;
    count = 0;
    if (unused != nullptr) {
        unused->prependNodeList(h, t);
        return;
    }
    while (h != nullptr) {  // torn down: nowhere to keep spares
        Node* next = static_cast<Node*>(h->next);
        delete h;
        h = next;
    }
}

bool JB_LinkList::contains(void* e) const {
    for (Node* n = getFirstNode(); n != nullptr; n = static_cast<Node*>(n->next))
        if (n->data == e) return true;
    return false;
}

void* JB_LinkList::getHead() const {
    return head != nullptr ? static_cast<Node*>(head)->data : nullptr;
}

void* JB_LinkList::getTail() const {
    return tail != nullptr ? static_cast<Node*>(tail)->data : nullptr;
}

void JB_LinkList::prepend(void* e) {
    Node* node = takeEmptyNode();
    if (node == nullptr) return;
    node->data = e;
    prependNode(node);
    ++count;
}

void JB_LinkList::append(void* e) {
    Node* node = takeEmptyNode();
    if (node == nullptr) return;
    node->data = e;
    appendNode(node);
    ++count;
}

void JB_LinkList::prepend(const JB_LinkList& other) {
    uint32_t n = other.count;  // other may be this list
    Node* p = other.getFirstNode();
    for (; n != 0 && p != nullptr; --n, p = static_cast<Node*>(p->next)) prepend(p->data);
}

void JB_LinkList::append(const JB_LinkList& other) {
    uint32_t n = other.count;
    Node* p = other.getFirstNode();
    for (; n != 0 && p != nullptr; --n, p = static_cast<Node*>(p->next)) append(p->data);
}

void JB_LinkList::moveAppend(JB_LinkList& other) {
    if (&other == this || other.count == 0) return;
    Node* h = static_cast<Node*>(other.head);
    Node* t = static_cast<Node*>(other.tail);
    appendNodeList(h, t);
    count += other.count;
    other.head = other.tail = nullptr;
    other.count = 0;
}

void JB_LinkList::movePrepend(JB_LinkList& other) {
    if (&other == this || other.count == 0) return;
    Node* h = static_cast<Node*>(other.head);
    Node* t = static_cast<Node*>(other.tail);
    prependNodeList(h, t);
    count += other.count;
    other.head = other.tail = nullptr;
    other.count = 0;
}

void* JB_LinkList::removeHead() {
    if (count == 0) return nullptr;
    Node* node = static_cast<Node*>(removeHeadNode());
    JB_CHECK_RETURN(node != NULL, nullptr);
    --count;
    void* e = node->data;
    putEmptyNode(node);
    return e;
}

void* JB_LinkList::moveHeadTo(JB_LinkList& other, bool front) {
    if (count == 0 || &other == this) return nullptr;
    Node* node = static_cast<Node*>(removeHeadNode());
    JB_CHECK_RETURN(node != NULL, nullptr);
    --count;
    // A pool's chain lies scattered: fetch the next node's line while this one is used.
    __builtin_prefetch(head, 1);
    if (front)
        other.prependNode(node);
    else
        other.appendNode(node);
    ++other.count;
    return node->data;
}

void* JB_LinkList::removeTail() {
    if (count == 0) return nullptr;
    Node* node = static_cast<Node*>(removeTailNode());
    JB_CHECK_RETURN(node != NULL, nullptr);
    --count;
    void* e = node->data;
    putEmptyNode(node);
    return e;
}

// The first occurrence goes, even when the tail holds the same element: the walk decides, not the tail.
int JB_LinkList::remove(void* e) {
    if (count == 0) return 0;
    if (getHead() == e) {
        removeHead();
        return 1;
    }
    Node* prev = static_cast<Node*>(head);
    while (prev != tail) {
        Node* curr = static_cast<Node*>(prev->next);
        JB_CHECK_RETURN(curr != NULL, 0);
        if (curr->data == e) {
            if (curr == tail) {
                removeTail();
                return 1;
            }
            prev->next = curr->next;
            putEmptyNode(curr);
            --count;
            return 1;
        }
        prev = curr;
    }
    return 0;
}

JB_LinkList::Enumeration* JB_LinkList::getEnumeration() {
    Enumeration* e = new Enumeration(this);
    if (e == nullptr) return nullptr;
    Node* record = getEmptyNode();
    if (record == nullptr) {
        delete e;
        return nullptr;
    }
    record->data = e;
    record->next = enumerations;
    enumerations = record;
    return e;
}
