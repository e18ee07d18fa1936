// A growable buffer that record writers append to through a cursor: room for the next record is asked
// for first (512 KiB at first, doubled while too small), then the writer advances the cursor. A buffer
// that cannot grow says so instead of ending the process; the caller fails with the message.
// Single-threaded.
#ifndef ZVNATIVE_RECORD_BUFFER_H
#define ZVNATIVE_RECORD_BUFFER_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

class RecordBuffer {
  public:
    static constexpr size_t kFirstSize = 512 * 1024;

    RecordBuffer() = default;
    ~RecordBuffer() { free(bytes_); }
    RecordBuffer(const RecordBuffer&) = delete;
    RecordBuffer& operator=(const RecordBuffer&) = delete;

    // Room for n more bytes; false when the buffer could not grow (failedSize says to what).
    bool room(size_t n) {
        if (used_ + n <= size_) return true;
        size_t size = size_ == 0 ? kFirstSize : size_;
        while (size < used_ + n) size *= 2;
        void* grown = realloc(bytes_, size);
        if (grown == nullptr) {
            failedSize_ = size;
            return false;
        }
        bytes_ = static_cast<unsigned char*>(grown);
        size_ = size;
        return true;
    }
    unsigned char* cursor() { return bytes_ + used_; }
    void advanceTo(const unsigned char* p) { used_ = size_t(p - bytes_); }
    void put(uint8_t byte) { bytes_[used_++] = byte; }

    const unsigned char* data() const { return bytes_; }
    size_t used() const { return used_; }
    size_t failedSize() const { return failedSize_; }

  private:
    unsigned char* bytes_ = nullptr;
    size_t used_ = 0;
    size_t size_ = 0;
    size_t failedSize_ = 0;
};

#endif
