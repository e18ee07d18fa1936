// The field encodings of record streams: JShort, JInt, JTime and String, written byte by byte in
// little-endian order and read back through the byte-order primitives.
#include "record_encoding.h"

#include <stdlib.h>
#include <string.h>

#include "error_report.h"
#include "ut_endian.h"
#include "ut_error.h"
#include "ut_records.h"

namespace zvutil {

// The writers return this false as their length, so a refused value yields 0 and leaves the buffer
// untouched.
bool refuseValue(const char* encoding, int64_t value) {
    reportError("%s value %lld cannot be encoded", encoding, (long long)value);
    return false;
}

}  // namespace zvutil

using zvutil::putUnsigned16;
using zvutil::putUnsigned32;

namespace {

// The pieces of a field, read here rather than through the exported primitives, whose calls would
// go through the library's own symbol table on every value.
inline uint16_t piece16(const unsigned char* p, int swap) {
    uint16_t v;
    memcpy(&v, p, sizeof v);
    return swap ? __builtin_bswap16(v) : v;
}

inline uint32_t piece32(const unsigned char* p, int swap) {
    uint32_t v;
    memcpy(&v, p, sizeof v);
    return swap ? __builtin_bswap32(v) : v;
}

}  // namespace

// Values up to 127, and -1 as 0xFF, take one byte. Larger ones take two, high byte first with its
// top bit set: 300 (0x012C) becomes 0x81 0x2C.
int UT_WriteJShort(unsigned char* buffer, int32_t value) {
    if (!zvutil::fitsJShort(value)) return zvutil::refuseValue("JShort", value);
    if (value <= 127) {
        buffer[0] = (unsigned char)value;
        return 1;
    }
    buffer[0] = (unsigned char)((value >> 8) | 0x80);
    buffer[1] = (unsigned char)(value & 0xFF);
    return 2;
}

// The high half comes first, but each half is little-endian: 70000 (0x00011170) is stored as
// 0x8001 then 0x1170, which gives the bytes 01 80 70 11.
int UT_WriteJInt(unsigned char* buffer, int32_t value) {
    if (!zvutil::fitsJInt(value)) return zvutil::refuseValue("JInt", value);
    if (value <= 32767) {
        putUnsigned16(buffer, (uint32_t)value & 0xFFFF);
        return 2;
    }
    putUnsigned16(putUnsigned16(buffer, ((uint32_t)value >> 16) | 0x8000), (uint32_t)value & 0xFFFF);
    return 4;
}

int UT_WriteJTime(unsigned char* buffer, int64_t value) {
    // Negative times become 0 rather than being refused, since the top bit marks the eight-byte
    // form.
    if (value < 0) value = 0;
    if (value <= INT32_MAX) {
        putUnsigned32(buffer, (uint32_t)value);
        return 4;
    }
    // The inner call runs first and returns the position for the low word: 5,000,000,000 becomes
    // 0x80000001, then 0x2A05F200.
    putUnsigned32(putUnsigned32(buffer, (uint32_t)(value >> 32) | 0x80000000u), (uint32_t)value);
    return 8;
}

// Overlong text is cut at UT_STRING_MAX and null is written as empty. No terminator is stored, and
// the buffer needs room for 2 + n bytes.
int UT_WriteString(unsigned char* buffer, const char* text) {
    size_t n = text == nullptr ? 0 : strlen(text);
    if (n > UT_STRING_MAX) n = UT_STRING_MAX;
    putUnsigned16(buffer, (uint32_t)n);
    if (n > 0) memcpy(buffer + 2, text, n);
    return (int)(2 + n);
}

int32_t UT_ConvertJShort(const unsigned char* buffer, int* length) {
    const int8_t first = (int8_t)buffer[0];
    // As a signed byte, 0x80 to 0xFE is below -1 and starts a two-byte value, while 0xFF is -1
    // itself: 0x81 0x2C gives 256 + 44 = 300.
    if (first < -1) {
        *length = 2;
        return ((int32_t)(buffer[0] & 0x7F) << 8) | buffer[1];
    }
    *length = 1;
    return first;
}

int32_t UT_ConvertJInt(const unsigned char* buffer, int swap, int* length) {
    const int16_t first = (int16_t)piece16(buffer, swap);
    if (first < -1) {
        *length = 4;
        // The halves are swapped separately because they were stored as two 16-bit units; swapping
        // all four bytes at once would exchange the halves.
        return (int32_t)(((uint32_t)((uint16_t)first & 0x7FFF) << 16) | piece16(buffer + 2, swap));
    }
    *length = 2;
    return first;
}

int64_t UT_ConvertJTime(const unsigned char* buffer, int swap, int* length) {
    const uint32_t first = piece32(buffer, swap);
    if (first & 0x80000000u) {
        *length = 8;
        return (int64_t)(((uint64_t)(first & 0x7FFFFFFFu) << 32) | piece32(buffer + 4, swap));
    }
    *length = 4;
    // The top bit is clear here, so the result is never negative.
    return first;
}

// The caller frees the returned text; length receives the bytes consumed, including the two of the
// count.
char* UT_ConvertString(const unsigned char* buffer, int swap, int* length) {
    const uint16_t n = piece16(buffer, swap);
    char* text = static_cast<char*>(malloc((size_t)n + 1));
    if (text == nullptr) MallocFailed(__FILE__, __LINE__);
    memcpy(text, buffer + 2, n);
    text[n] = '\0';
    *length = 2 + n;
    return text;
}
