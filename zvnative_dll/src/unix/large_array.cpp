#include "large_array.h"

#include <sys/mman.h>

namespace zvnative {

void* mapLargeArray(size_t bytes) {
    void* base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw std::bad_alloc();
    madvise(base, bytes, MADV_HUGEPAGE);  // a hint: without huge pages the array still works
    return base;
}

void unmapLargeArray(void* base, size_t bytes) {
    munmap(base, bytes);
}

}  // namespace zvnative
