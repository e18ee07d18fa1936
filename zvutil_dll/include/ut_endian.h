/* Byte-order primitives: read a value stored in this machine's order (swap 0) or in the other one
   (swap 1), at any address. Stateless; safe from any thread. */
#ifndef UT_ENDIAN_H
#define UT_ENDIAN_H

#include <stddef.h>
#include <stdint.h>

#include "zvutil_export.h"

ZVUTIL_BEGIN_DECLS

/* 0 on a big-endian machine, 1 on a little-endian one. */
ZVUTIL_EXPORT int UT_GetEndian(void);
/* The first byte in memory of the 32-bit value at p. */
ZVUTIL_EXPORT uint8_t UT_GetFirstByte(const void* p);

ZVUTIL_EXPORT uint8_t UT_ConvertU1(const void* p);
ZVUTIL_EXPORT int8_t UT_ConvertChar(const void* p);
ZVUTIL_EXPORT uint16_t UT_ConvertU2(const void* p, int swap);
ZVUTIL_EXPORT int16_t UT_ConvertShort(const void* p, int swap);
ZVUTIL_EXPORT uint32_t UT_ConvertU4(const void* p, int swap);
/* The 64-bit value at p; with swap its eight bytes are taken in reverse order. */
ZVUTIL_EXPORT uint64_t UT_ConvertU8(const void* p, int swap);
/* A 32-bit identifier in this machine's order; never swapped. */
ZVUTIL_EXPORT uint32_t UT_ConvertID(const void* p);

/* Byte-swaps in place every complete 32-bit word of the size bytes at data (any alignment); a
   trailing partial word is left as it is. */
ZVUTIL_EXPORT void UT_SwapU4Words(void* data, size_t size);

ZVUTIL_END_DECLS

#endif
