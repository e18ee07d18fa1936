/* Strings, checked memory and the restricted printer. */
#ifndef UT_STRING_H
#define UT_STRING_H

#include <stdarg.h>
#include <stddef.h>

#include "zvutil_export.h"

ZVUTIL_BEGIN_DECLS

/* A new copy of text, null for null or when memory runs out; file and line name the caller. */
ZVUTIL_EXPORT char* UT_strAlloc(const char* text, const char* file, int line);
ZVUTIL_EXPORT int UT_strcasecmp(const char* a, const char* b);
ZVUTIL_EXPORT int UT_strncasecmp(const char* a, const char* b, size_t n);
/* The last occurrence of part in text; the end of text for a null or empty part. */
ZVUTIL_EXPORT char* UT_strrstr(const char* text, const char* part);
ZVUTIL_EXPORT int UT_EndsWith(const char* text, const char* end);

ZVUTIL_EXPORT void* UT_malloc(size_t size); /* zero-filled */
ZVUTIL_EXPORT void UT_free(void* p);
ZVUTIL_EXPORT void* UT_realloc(void* p, size_t size);

/* Restricted printf to standard output: conversions % c d u x X p e f g s with flags . 0-9 h l. */
ZVUTIL_EXPORT int UT_printf(const char* format, ...);
ZVUTIL_EXPORT int UT_vprintf(const char* format, va_list args);

ZVUTIL_END_DECLS

#endif
