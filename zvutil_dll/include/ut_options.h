/* Option texts (name=value,value,...) and name patterns with '*', where '/' and '.' compare equal.
   No global state: safe from any thread on distinct data. Returned texts are heap copies the caller
   releases with free(). */
#ifndef UT_OPTIONS_H
#define UT_OPTIONS_H

#include <stdint.h>

#include "zvutil_export.h"

ZVUTIL_BEGIN_DECLS

/* Splits an option text; stores a copy of the name in *name when name is given and the number of
   values in *count; returns that many value copies, or null when there are none. */
ZVUTIL_EXPORT char** UT_parseOption(const char* option, char** name, int* count);
/* The single value, or null when there are none or several. */
ZVUTIL_EXPORT char* UT_getOptionValue(const char* option);
/* 1 when option begins with name (ignoring case) and ends there or continues with '='. */
ZVUTIL_EXPORT int UT_compareOption(const char* option, const char* name);
/* The single value of the first entry named name among at most count entries (negative: 1000),
   stopping at a null entry. */
ZVUTIL_EXPORT char* UT_getOptionListValue(char** options, int count, const char* name);

/* A compiled name pattern; the record owns every text it points to. */
typedef struct UT_Regexp {
    char* pattern;
    char* prefix; /* before the first star; null for an exact pattern */
    char* suffix; /* after the last star; null when empty or exact */
    int32_t exact;
    int32_t prefixLength;
    int32_t suffixLength;
    int32_t minimumLength;
    int32_t pieceCount;
    char** pieces; /* pieceCount entries; null entry for an empty piece */
    int32_t ignoreCase;
} UT_Regexp;

ZVUTIL_EXPORT UT_Regexp* UT_RegexpMakeExpr(const char* pattern, int32_t ignoreCase);
ZVUTIL_EXPORT int UT_RegexpMatch(const UT_Regexp* regexp, const char* text);
ZVUTIL_EXPORT int UT_RegexpSame(const UT_Regexp* a, const UT_Regexp* b);
ZVUTIL_EXPORT int UT_RegexpSameString(const UT_Regexp* regexp, const char* text);
ZVUTIL_EXPORT void UT_RegexpDelRegexp(UT_Regexp* regexp);

ZVUTIL_END_DECLS

#endif
