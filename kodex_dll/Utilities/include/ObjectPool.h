// A pool that recycles whole objects of one class between class models. Released objects wait in
// freeLinkList (spliced in from JB_LinkLists) or freeList (from JB_Lists/JB_Vectors or released singly);
// both hand out the last released first, while it is likeliest still in the cache.
// Objects travel as void* whose address is their Finalizable's (see Finalizable.h).
// The pool never owns anything else; destroying it hands every held object to dealloc_func, so pools are
// destroyed before the heaps of their objects. Unguarded: every thread has its own pools.
#ifndef KODEX_OBJECT_POOL_H
#define KODEX_OBJECT_POOL_H

#include <stdint.h>

#include "JB_LinkList.h"
#include "JB_List.h"
#include "kodex_export.h"

class KODEX_EXPORT ObjectPool {
  public:
    typedef void* (*AllocFunc)();            // a fully constructed object
    typedef void (*DeallocFunc)(void* obj);  // destroys it and gives its memory back to its heap

    ObjectPool(AllocFunc alloc, DeallocFunc dealloc, bool initializeOnReuse, bool finalizeOnRelease);
    virtual ~ObjectPool();

    // check "alloc_func != NULL"; a recycled object (initialize()d when initializeOnReuse) or a fresh one.
    void* getObject();
    // getObject, with the object put at the front or the end of list; a recycled object brings its list
    // node along, so filling a container from the pool takes no node of its own.
    void* takeInto(JB_LinkList& list, bool front);
    // takeInto for a caller that resets a recycled object itself, without its virtual initialize():
    // *recycled tells whether it was (a fresh object is initialized as always).
    void* takeIntoForReset(JB_LinkList& list, bool front, bool* recycled);
    // finalize()s obj when initializeOnReuse, then keeps it.
    void releaseObject(void* obj);
    // Moves every object of the container into the pool (finalize()d first when finalizeOnRelease);
    // the container is left empty. A JB_Vector goes through the JB_List form.
    void releaseList(JB_LinkList& list);
    void releaseList(JB_List& list);
    // Moves a container of objects that already are as finalize() leaves them (nothing to release) into
    // the pool in one splice, whatever finalizeOnRelease says; they are the first to be handed out again.
    void releaseFinalizedList(JB_LinkList& list);

    // Objects waiting for reuse.
    uint32_t getFreeCount() const { return freeList.getCount() + freeLinkList.getCount(); }

    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

  private:
    AllocFunc alloc_func;
    DeallocFunc dealloc_func;
    bool initializeOnReuse;
    bool finalizeOnRelease;
    JB_List freeList;
    JB_LinkList freeLinkList;
};

#endif
