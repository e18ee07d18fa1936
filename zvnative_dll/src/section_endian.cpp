// In-place byte-order conversion of the binary sections the viewer reads: the call-context tree, whose
// nodes mix 32-bit and 16-bit words with single bytes, and the heap tables, which are plain words.
#include <stdio.h>

#include "cct_layout.h"
#include "ut_endian.h"
#include "ut_error.h"
#include "ut_snapshot.h"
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
    if (words != nullptr && size > 0) UT_SwapU4Words(words, size_t(size));
    return 1;
}

int heapCheckConvertEndian(int fileid, int32_t type, void* data) {
    if (UT_FileCheckSectionEndian(fileid, uint32_t(type)) == 0) return 1;
    int64_t size = UT_FileSize(fileid, uint32_t(type));
    if (data == nullptr || size < 0) {
        snprintf(ErrorMessage, sizeof ErrorMessage, "Error during heap section conversion");
        return 0;
    }
    UT_SwapU4Words(data, size_t(size));  // sections may pass 2 GiB, which an int32_t size cannot name
    if (UT_FileConvertSectionEndian(fileid, uint32_t(type)) == 0) {
        snprintf(ErrorMessage, sizeof ErrorMessage, "Error during heap section conversion");
        return 0;
    }
    return 1;
}
