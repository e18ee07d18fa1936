// Byte-order primitives. Every read goes through memcpy, so any alignment is fine and the compiler
// turns each into one load (and one bswap when swapping).
#include <string.h>

#include "ut_endian.h"

namespace {

template <typename T>
T load(const void* p) {
    T value;
    memcpy(&value, p, sizeof value);
    return value;
}

}  // namespace

// The byte at the lowest address of the 32-bit value 1 is 1 on a little-endian machine and 0 on a
// big-endian one.
int UT_GetEndian(void) {
    const uint32_t one = 1;
    return UT_GetFirstByte(&one);
}

uint8_t UT_GetFirstByte(const void* p) {
    return load<uint8_t>(p);
}

uint8_t UT_ConvertU1(const void* p) {
    return load<uint8_t>(p);
}

int8_t UT_ConvertChar(const void* p) {
    return load<int8_t>(p);
}

uint16_t UT_ConvertU2(const void* p, int swap) {
    uint16_t v = load<uint16_t>(p);
    return swap ? __builtin_bswap16(v) : v;
}

// The swap happens on the unsigned value, so the sign comes from the swapped top bit: a loaded
// 0xFEFF becomes 0xFFFE, which is -2.
int16_t UT_ConvertShort(const void* p, int swap) {
    return (int16_t)UT_ConvertU2(p, swap);
}

uint32_t UT_ConvertU4(const void* p, int swap) {
    uint32_t v = load<uint32_t>(p);
    return swap ? __builtin_bswap32(v) : v;
}

uint64_t UT_ConvertU8(const void* p, int swap) {
    uint64_t v = load<uint64_t>(p);
    return swap ? __builtin_bswap64(v) : v;
}

// There is no swap argument: the four bytes are taken in the machine's own order.
uint32_t UT_ConvertID(const void* p) {
    return load<uint32_t>(p);
}

void UT_SwapU4Words(void* data, size_t size) {
    unsigned char* bytes = static_cast<unsigned char*>(data);
    // Bytes beyond the last whole word stay as they are: a size of 10 swaps two words and leaves
    // two bytes.
    const size_t words = size / 4;
    for (size_t i = 0; i < words; ++i) {
        uint32_t v;
        memcpy(&v, bytes + 4 * i, 4);
        v = __builtin_bswap32(v);
        memcpy(bytes + 4 * i, &v, 4);
    }
}
