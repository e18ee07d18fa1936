// Growable byte array on the general heap.
#include "JB_DynamicBuffer.h"

#include <string.h>

#include <new>

#include "recovery_point.h"

JB_DynamicBuffer::~JB_DynamicBuffer() {
    finalize0();
}

void JB_DynamicBuffer::initialize() {
    initialize0();
}

void JB_DynamicBuffer::finalize() {
    finalize0();
    initialize0();
}

// Leaves buffer and capacity as they were, so anything but the destructor must follow this with
// initialize0().
void JB_DynamicBuffer::finalize0() {
    delete[] buffer;
}

// Keeps the contents and zeroes the added part: going from 4 to 10 bytes copies 4 and clears 6. A
// failed allocation leaves the old array in place.
void JB_DynamicBuffer::ensureCapacity(uint32_t n) {
    if (n <= capacity) return;
    unsigned char* grown = new (std::nothrow) unsigned char[n];
    JB_CHECK_RETURN(grown != NULL, );
    if (capacity != 0) memcpy(grown, buffer, capacity);
    memset(grown + capacity, 0, n - capacity);
    delete[] buffer;
    buffer = grown;
    capacity = n;
}

// Unlike ensureCapacity(), growing here loses the contents and leaves the new bytes unset.
void JB_DynamicBuffer::setCapacity(uint32_t n) {
    if (n <= capacity) return;
    delete[] buffer;
    buffer = new (std::nothrow) unsigned char[n];
    // Set before the check, which may leave the method, so that capacity never describes an array
    // that was not obtained.
    capacity = buffer != nullptr ? n : 0;
    JB_CHECK_RETURN(buffer != NULL, );
}

// Only shrinks. Zero frees the array and leaves a null buffer; a failed allocation keeps the old
// one whole.
void JB_DynamicBuffer::trimToSize(uint32_t n) {
    if (n >= capacity) return;
    unsigned char* old_buffer = buffer;
    JB_CHECK_RETURN(old_buffer, );
    unsigned char* trimmed = nullptr;
    if (n != 0) {
        trimmed = new (std::nothrow) unsigned char[n];
        JB_CHECK_RETURN(trimmed != NULL, );
        memcpy(trimmed, old_buffer, n);
    }
    delete[] old_buffer;
    buffer = trimmed;
    capacity = n;
}

unsigned char JB_DynamicBuffer::getByte(uint32_t index) const {
    JB_CHECK_RETURN(index < getSize(), 0);
    return buffer[index];
}

void JB_DynamicBuffer::setByte(uint32_t index, unsigned char value) {
    JB_CHECK_RETURN(index < getSize(), );
    buffer[index] = value;
}
