// In-place byte-order conversion of the binary sections the viewer reads: the call-context tree, whose
// nodes mix 32-bit and 16-bit words with single bytes, and the heap tables, which are plain words.
#include "cct_layout.h"
#include "zvnative.h"

using namespace zvnative;

int CCTConvertEndian(void* cct, int32_t size) {
    if (cct == nullptr || size < int32_t(cct::kHeaderSize)) return 0;
    uint8_t* base = static_cast<uint8_t*>(cct);
    uint32_t n = __builtin_bswap32(load32(base + cct::kNumNodes));
    uint32_t root = __builtin_bswap32(load32(base + cct::kRootNode));
    // Checked before anything is swapped, so a refused tree stays as it was stored.
    if (n < root) return 0;
    if (cct::kHeaderSize + (uint64_t(n) + 1) * cct::kNodeSize > uint64_t(size)) return 0;
    for (size_t word = 0; word < cct::kHeaderSize; word += 4) swap32At(base + word);
    for (uint64_t i = 0; i <= n; ++i) {
        uint8_t* node = base + cct::kHeaderSize + i * cct::kNodeSize;
        for (size_t offset : cct::kNodeWords32) swap32At(node + offset);
        for (size_t offset : cct::kNodeWords16) swap16At(node + offset);
    }
    return 1;
}

int heapSectionConvertEndian(void* words, int32_t size) {
    if (words == nullptr || size <= 0) return 1;
    uint8_t* base = static_cast<uint8_t*>(words);
    size_t count = size_t(size) / 4;
    for (size_t i = 0; i < count; ++i) swap32At(base + 4 * i);
    return 1;
}
