// Object pools: recycled objects wait in freeLinkList (whole chains spliced in) or freeList.
#include "ObjectPool.h"

#include "Finalizable.h"
#include "recovery_point.h"

namespace {
Finalizable* asFinalizable(void* obj) {
    return static_cast<Finalizable*>(obj);
}
}  // namespace

ObjectPool::ObjectPool(AllocFunc alloc, DeallocFunc dealloc, bool initializeOnReuse, bool finalizeOnRelease)
    : alloc_func(alloc),
      dealloc_func(dealloc),
      initializeOnReuse(initializeOnReuse),
      finalizeOnRelease(finalizeOnRelease) {}

ObjectPool::~ObjectPool() {
    while (freeLinkList.getCount() != 0) {
        void* obj = freeLinkList.removeHead();
        JB_CHECK(dealloc_func != NULL);
        if (dealloc_func != nullptr) dealloc_func(obj);
    }
    while (freeList.getCount() != 0) {
        void* obj = freeList.removeHead();
        JB_CHECK(dealloc_func != NULL);
        if (dealloc_func != nullptr) dealloc_func(obj);
    }
}

// Fresh objects run their class's constructors, which may check: recover here when the caller armed nothing.
void* ObjectPool::getObject() {
    KODEX_RECOVERY_POINT(nullptr);
    JB_CHECK(alloc_func != NULL);
    // Last released, first reused, in both lists: those objects are the likeliest still in the cache.
    void* obj = nullptr;
    if (freeLinkList.getCount() != 0)
        obj = freeLinkList.removeHead();
    else if (freeList.getCount() != 0)
        obj = freeList.removeTail();
    if (obj == nullptr) return alloc_func();
    if (initializeOnReuse) asFinalizable(obj)->initialize();
    return obj;
}

void* ObjectPool::takeInto(JB_LinkList& list, bool front) {
    KODEX_RECOVERY_POINT(nullptr);
    JB_CHECK(alloc_func != NULL);
    void* obj = freeLinkList.moveHeadTo(list, front);
    if (obj != nullptr) {
        if (initializeOnReuse) asFinalizable(obj)->initialize();
        return obj;
    }
    obj = getObject();
    if (obj == nullptr) return nullptr;
    if (front)
        list.prepend(obj);
    else
        list.append(obj);
    return obj;
}

// At the front, where takeInto takes from: the objects a method just handed back are the next method's,
// while they are still in the cache.
void* ObjectPool::takeIntoForReset(JB_LinkList& list, bool front, bool* recycled) {
    void* obj = freeLinkList.moveHeadTo(list, front);
    *recycled = obj != nullptr;
    return obj != nullptr ? obj : takeInto(list, front);
}

void ObjectPool::releaseFinalizedList(JB_LinkList& list) {
    freeLinkList.movePrepend(list);
}

void ObjectPool::releaseObject(void* obj) {
    if (obj == nullptr) return;
    if (initializeOnReuse) asFinalizable(obj)->finalize();
    freeList.append(obj);
}

void ObjectPool::releaseList(JB_LinkList& list) {
    if (finalizeOnRelease) {
        for (JB_LinkList::Node* n = list.getFirstNode(); n != nullptr;
             n = static_cast<JB_LinkList::Node*>(n->next))
            asFinalizable(n->data)->finalize();
    }
    freeLinkList.movePrepend(list);
}

void ObjectPool::releaseList(JB_List& list) {
    if (finalizeOnRelease && list.getCount() != 0) {
        // Walk the slots directly: an enumeration would stay recorded in the list until it is finalized.
        uint32_t slot = list.getHeadIndex();
        uint32_t left = list.getCount();
        for (JB_List::Node* n = list.getFirstNode(); n != nullptr && left != 0;
             n = static_cast<JB_List::Node*>(n->next), slot = 0) {
            for (; slot < JB_List::NODE_SIZE && left != 0; ++slot, --left)
                asFinalizable(n->slots[slot])->finalize();
        }
    }
    freeList.moveAppend(list);
}
