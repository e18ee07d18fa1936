// Chunked bump allocator of a class model.
#include "JB_MemoryBuffer.h"

#include <stdint.h>

#include "kodex_class_registry.h"
#include "recovery_point.h"

// Hands out raw memory by advancing a pointer through CHUNK_SIZE chunks drawn from a per-thread
// heap. allocate() serves from the newest chunk until a request does not fit, then starts another
// and abandons the remainder. Single allocations are not given back; finalize0() returns all
// chunks together, which ends the life of everything handed out.
kodex::PerThread<FixedSizeHeap*> JB_MemoryBuffer::fsHeap KODEX_THREAD_SLOT;

void JB_MemoryBuffer::class_init() {
    fsHeap = new FixedSizeHeap(CHUNK_SIZE, HEAP_CAPACITY, HEAP_INCREMENT);
}

void JB_MemoryBuffer::class_fini() {
    delete fsHeap;
    fsHeap = nullptr;
}

KODEX_CLASS_LIFECYCLE(JB_MemoryBuffer, JB_MemoryBuffer);

JB_MemoryBuffer::JB_MemoryBuffer(bool aligned) : aligned(aligned), current(nullptr), end(nullptr) {}

JB_MemoryBuffer::~JB_MemoryBuffer() {
    finalize0();
}

void JB_MemoryBuffer::initialize() {
    initialize0();
}

void JB_MemoryBuffer::finalize() {
    finalize0();
}

void JB_MemoryBuffer::initialize0() {
    current = end = nullptr;
    chunks.initialize();
}

void JB_MemoryBuffer::finalize0() {
    while (chunks.getCount() != 0) {
        void* chunk = chunks.removeHead();
        if (fsHeap != nullptr) fsHeap->deallocate(chunk);
    }
    current = end = nullptr;
}

void* JB_MemoryBuffer::allocate(uint32_t size) {
    JB_CHECK_RETURN(size <= CHUNK_SIZE, nullptr);
    char* start = current;
    if (start != nullptr && aligned) {
        // Rounds up to a multiple of 4: 0x1005 becomes 0x1008, and 0x1008 stays.
        uintptr_t p = (reinterpret_cast<uintptr_t>(start) + 3) & ~static_cast<uintptr_t>(3);
        start = reinterpret_cast<char*>(p);
    }
    // Rounding may carry start past end, so that is tested first; the unsigned difference would
    // otherwise wrap and look like ample room.
    if (start == nullptr || start > end || static_cast<uintptr_t>(end - start) < size) {
        char* chunk = fsHeap != nullptr ? static_cast<char*>(fsHeap->allocate()) : nullptr;
        if (chunk == nullptr) return nullptr;
        chunks.append(chunk);
        start = chunk;
        end = chunk + CHUNK_SIZE;
    }
    current = start + size;
    return start;
}
