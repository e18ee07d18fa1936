// A bump allocator over 64 KiB chunks taken from its own heap: the strings and attribute bytes of one
// class model. Nothing is freed singly; finalize() gives every chunk back to the chunk heap.
// One per JB_ClassInfo; unguarded (one thread).
#ifndef KODEX_JB_MEMORY_BUFFER_H
#define KODEX_JB_MEMORY_BUFFER_H

#include <stdint.h>

#include "Finalizable.h"
#include "FixedSizeHeap.h"
#include "JB_LinkList.h"
#include "kodex_export.h"

class KODEX_EXPORT JB_MemoryBuffer : public Finalizable {
  public:
    static const uint32_t CHUNK_SIZE = 65536;
    static const uint32_t HEAP_CAPACITY = 1;
    static const uint32_t HEAP_INCREMENT = 1;
    static kodex::PerThread<FixedSizeHeap*> fsHeap;  // the chunk heap
    static void class_init();
    static void class_fini();

    explicit JB_MemoryBuffer(bool aligned = false);
    virtual ~JB_MemoryBuffer();
    void initialize() override;
    void finalize() override;
    void initialize0();
    void finalize0();

    // size bytes (check "size <= CHUNK_SIZE"); a request that does not fit the current chunk starts a new
    // one and abandons the rest of the old. Null after a failed check with nothing armed.
    void* allocate(uint32_t size);

    uint32_t getChunkCount() const { return chunks.getCount(); }
    bool isAligned() const { return aligned; }

    JB_MemoryBuffer(const JB_MemoryBuffer&) = delete;
    JB_MemoryBuffer& operator=(const JB_MemoryBuffer&) = delete;

  private:
    bool aligned;
    char* current;
    char* end;
    JB_LinkList chunks;
};

#endif
