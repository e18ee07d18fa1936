// A heap of equally sized elements carved from large buffers: one per pooled class and thread (its
// PerThread fsHeap).
// Elements go back only to the heap's free list (last freed, first reused); buffers go back to the system
// only when the heap is destroyed. Neither side runs constructors or destructors. Unguarded: every
// thread has its own heaps.
#ifndef KODEX_FIXED_SIZE_HEAP_H
#define KODEX_FIXED_SIZE_HEAP_H

#include <stddef.h>
#include <stdint.h>

#include "kodex_export.h"
#include "thread_state.h"

class KODEX_EXPORT FixedSizeHeap {
  public:
    // capacity elements in the first buffer (made at once), increment in every later one.
    FixedSizeHeap(uint32_t elementSize, uint32_t capacity, uint32_t increment, uint32_t flags = 0,
                  uint32_t counter = 0);
    virtual ~FixedSizeHeap();

    // An element; check "currPtr <= endPtr". Null only when the system is out of memory (after a failed
    // check "buffer != NULL").
    void* allocate();
    // The class operator new side: check "size == fsHeap->getElementSize()" first.
    void* allocate(size_t size);
    void deallocate(void* element);

    uint32_t getElementSize() const { return elementSize; }
    uint32_t getAlignedSize() const { return alignedSize; }
    uint32_t getCapacity() const { return capacity; }
    // Buffers made so far (the high-water mark of the heap).
    uint32_t getBufferCount() const;
    // Elements on the free list.
    uint32_t getFreeCount() const;
    uint32_t getFlags() const { return flags; }
    uint32_t getCounter() const { return counter; }

    FixedSizeHeap(const FixedSizeHeap&) = delete;
    FixedSizeHeap& operator=(const FixedSizeHeap&) = delete;

  private:
    bool makeBuffer();

    uint32_t elementSize;
    uint32_t alignedSize;
    uint32_t capacity;
    uint32_t increment;
    char* currPtr;
    char* endPtr;
    uint32_t flags;  // kept as given; the library itself never reads them
    uint32_t counter;
    char* buffers;   // newest buffer; its first word points to the previous one
    void* freeList;  // threaded through the first word of each freed element
};

// Declares the allocation members of a pooled class; KODEX_DEFINE_HEAP(Class) defines them.
// class_init() creates the heap: fsHeap = new FixedSizeHeap(sizeof(Class), HEAP_CAPACITY, HEAP_INCREMENT);
// class_fini() deletes it and clears the pointer.
#define KODEX_DECLARE_HEAP(capacity, increment)       \
  public:                                             \
    static const uint32_t HEAP_CAPACITY = capacity;   \
    static const uint32_t HEAP_INCREMENT = increment; \
    static kodex::PerThread<FixedSizeHeap*> fsHeap;   \
    static void* operator new(size_t size) noexcept;  \
    static void operator delete(void* p)

// new gives null (and constructs nothing) when the heap is gone or out of memory; delete after
// tear-down does nothing, since the buffers went with the heap.
#define KODEX_DEFINE_HEAP(Class)                                      \
    kodex::PerThread<FixedSizeHeap*> Class::fsHeap KODEX_THREAD_SLOT; \
    void* Class::operator new(size_t size) noexcept {                 \
        FixedSizeHeap* heap = fsHeap;                                 \
        return heap != nullptr ? heap->allocate(size) : nullptr;      \
    }                                                                 \
    void Class::operator delete(void* p) {                            \
        FixedSizeHeap* heap = fsHeap;                                 \
        if (p != nullptr && heap != nullptr) heap->deallocate(p);     \
    }

#endif
