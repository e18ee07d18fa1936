// A growable byte array on the general heap; its size is its capacity. Owns its storage.
// Unguarded (one thread).
#ifndef KODEX_JB_DYNAMIC_BUFFER_H
#define KODEX_JB_DYNAMIC_BUFFER_H

#include <stdint.h>

#include "Finalizable.h"
#include "kodex_export.h"

class KODEX_EXPORT JB_DynamicBuffer : public Finalizable {
  public:
    JB_DynamicBuffer() : buffer(nullptr), capacity(0) {}
    virtual ~JB_DynamicBuffer();
    void initialize() override;
    void finalize() override;  // releases the storage
    void initialize0() {
        buffer = nullptr;
        capacity = 0;
    }
    void finalize0();

    void ensureCapacity(uint32_t n);  // grows, keeping the bytes and zeroing the new ones
    void setCapacity(uint32_t n);     // grows, discarding the bytes (new storage is uninitialised)
    void trimToSize(uint32_t n);      // shrinks, keeping the first n bytes; check "old_buffer"

    // Byte access, check "index < getSize()"; a failed read gives 0, a failed write stores nothing.
    unsigned char getByte(uint32_t index) const;
    void setByte(uint32_t index, unsigned char value);

    uint32_t getSize() const { return capacity; }
    unsigned char* getBuffer() const { return buffer; }

    JB_DynamicBuffer(const JB_DynamicBuffer&) = delete;
    JB_DynamicBuffer& operator=(const JB_DynamicBuffer&) = delete;

  private:
    unsigned char* buffer;
    uint32_t capacity;
};

#endif
