// Which values each field encoding can carry, and the little-endian stores shared by the record
// writers. Stateless.
#ifndef ZVUTIL_RECORD_ENCODING_H
#define ZVUTIL_RECORD_ENCODING_H

#include <stdint.h>

#include "ut_snapshot_format.h"

namespace zvutil {

inline bool fitsByte(int64_t v) {
    return v >= 0 && v <= 0xFF;
}
inline bool fitsUnsigned16(int64_t v) {
    return v >= 0 && v <= 0xFFFF;
}
inline bool fitsJShort(int64_t v) {
    return v >= -1 && v <= UT_JSHORT_MAX;
}
inline bool fitsJInt(int64_t v) {
    return v >= -1 && v <= UT_JINT_MAX;
}

// Sets the last-error text for a value that does not fit; always false.
bool refuseValue(const char* encoding, int64_t value);

inline unsigned char* putUnsigned16(unsigned char* p, uint32_t v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    return p + 2;
}
inline unsigned char* putUnsigned32(unsigned char* p, uint32_t v) {
    p = putUnsigned16(p, v & 0xFFFF);
    return putUnsigned16(p, v >> 16);
}

}  // namespace zvutil

#endif
