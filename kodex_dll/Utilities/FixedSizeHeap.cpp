// Fixed-size element heap: buffers of alignedSize x capacity bytes behind an 8-byte chain header.
#include "FixedSizeHeap.h"

#include <new>

#include "recovery_point.h"

namespace {
const uint32_t kHeaderSize = 8;  // first word: the previously made buffer
}

FixedSizeHeap::FixedSizeHeap(uint32_t elementSize, uint32_t capacity, uint32_t increment, uint32_t flags,
                             uint32_t counter)
    : elementSize(elementSize),
      alignedSize(
          static_cast<uint32_t>((static_cast<uint64_t>(elementSize) + 7) & ~static_cast<uint64_t>(7))),
      capacity(capacity),
      increment(increment),
      currPtr(nullptr),
      endPtr(nullptr),
      flags(flags),
      counter(counter),
      buffers(nullptr),
      freeList(nullptr) {
    JB_CHECK(alignedSize >= sizeof(void*));
    JB_CHECK(capacity > 0);
    // Reached only when nothing was armed: keep the heap usable rather than carving zero-sized elements.
    if (alignedSize < sizeof(void*)) this->alignedSize = sizeof(void*);
    if (this->capacity == 0) this->capacity = 1;
    if (this->increment == 0) this->increment = 1;
    makeBuffer();
    this->capacity = this->increment;
}

FixedSizeHeap::~FixedSizeHeap() {
    while (buffers != nullptr) {
        char* previous = *reinterpret_cast<char**>(buffers);
        delete[] buffers;
        buffers = previous;
    }
}

bool FixedSizeHeap::makeBuffer() {
    uint64_t bytes = static_cast<uint64_t>(alignedSize) * capacity + kHeaderSize;
    char* buffer = new (std::nothrow) char[bytes];
    JB_CHECK(buffer != NULL);
    if (buffer == nullptr) return false;
    *reinterpret_cast<char**>(buffer) = buffers;
    buffers = buffer;
    currPtr = buffer + kHeaderSize;
    endPtr = buffer + bytes;
    return true;
}

void* FixedSizeHeap::allocate() {
    JB_CHECK_RETURN(currPtr <= endPtr, nullptr);
    if (freeList != nullptr) {
        void* element = freeList;
        freeList = *static_cast<void**>(element);
        // Freed elements lie scattered: fetch the next one's line before the next allocation reads it.
        __builtin_prefetch(freeList, 1);
        return element;
    }
    if (currPtr == endPtr && !makeBuffer()) return nullptr;
    void* element = currPtr;
    currPtr += alignedSize;
    return element;
}

void* FixedSizeHeap::allocate(size_t size) {
    FixedSizeHeap* fsHeap = this;  // the check reads as its callers see it
    JB_CHECK_RETURN(size == fsHeap->getElementSize(), nullptr);
    return allocate();
}

void FixedSizeHeap::deallocate(void* element) {
    if (element == nullptr) return;
    *static_cast<void**>(element) = freeList;
    freeList = element;
}

uint32_t FixedSizeHeap::getBufferCount() const {
    uint32_t n = 0;
    for (char* b = buffers; b != nullptr; b = *reinterpret_cast<char**>(b)) ++n;
    return n;
}

uint32_t FixedSizeHeap::getFreeCount() const {
    uint32_t n = 0;
    for (void* e = freeList; e != nullptr; e = *static_cast<void**>(e)) ++n;
    return n;
}
