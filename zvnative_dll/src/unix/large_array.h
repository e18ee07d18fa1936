// LargeArray: a fixed-size array of plain values for the heap searches, taken straight from the system
// and backed by huge pages where the system allows it: the searches read their arrays at random, and
// with 4 KiB pages nearly every read of a large array would also miss the address-translation cache.
// Zero-filled; owns its memory; not copyable. Allocation failure throws std::bad_alloc.
#ifndef ZVNATIVE_LARGE_ARRAY_H
#define ZVNATIVE_LARGE_ARRAY_H

#include <stddef.h>

#include <new>
#include <utility>

namespace zvnative {

void* mapLargeArray(size_t bytes);
void unmapLargeArray(void* base, size_t bytes);

template <typename T>
class LargeArray {
  public:
    LargeArray() = default;
    explicit LargeArray(size_t count) { reset(count); }
    ~LargeArray() { release(); }
    LargeArray(const LargeArray&) = delete;
    LargeArray& operator=(const LargeArray&) = delete;
    LargeArray(LargeArray&& other) noexcept { *this = std::move(other); }
    LargeArray& operator=(LargeArray&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(count_, other.count_);
        return *this;
    }

    // count zero-filled values; the old ones are gone.
    void reset(size_t count) {
        release();
        if (count == 0) return;
        if (count > size_t(-1) / sizeof(T)) throw std::bad_alloc();
        data_ = static_cast<T*>(mapLargeArray(count * sizeof(T)));
        count_ = count;
    }
    void fill(const T& value) {
        for (size_t i = 0; i < count_; ++i) data_[i] = value;
    }
    void release() {
        if (data_ != nullptr) unmapLargeArray(data_, count_ * sizeof(T));
        data_ = nullptr;
        count_ = 0;
    }

    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    size_t size() const { return count_; }

  private:
    T* data_ = nullptr;
    size_t count_ = 0;
};

}  // namespace zvnative

#endif
