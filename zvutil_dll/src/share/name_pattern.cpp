// Compiled name patterns: '*' stands for any run of characters, '/' and '.' compare equal, and the
// case may be ignored. A record owns every text it points to. No global state.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "ut_options.h"

namespace {

// The cast keeps toupper within its valid range when char is signed and the character is above
// 127.
inline int fold(int c, bool ignoreCase) {
    c = (unsigned char)c;
    if (ignoreCase) c = toupper(c);
    return c == '/' ? '.' : c;
}

// The four comparisons of the matcher; the n forms stop after n characters.
int mystrncmp(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        int d = fold(a[i], false) - fold(b[i], false);
        // When both texts end together, d is 0 and the terminator stops the loop, so neither text
        // is read past its end.
        if (d != 0 || a[i] == '\0') return d;
    }
    return 0;
}
int mystrnicmp(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        int d = fold(a[i], true) - fold(b[i], true);
        if (d != 0 || a[i] == '\0') return d;
    }
    return 0;
}
int mystrcmp(const char* a, const char* b) {
    // The largest size_t serves as no limit; the terminator ends the comparison.
    return mystrncmp(a, b, (size_t)-1);
}
int mystricmp(const char* a, const char* b) {
    return mystrnicmp(a, b, (size_t)-1);
}

bool sameN(const UT_Regexp* r, const char* a, const char* b, size_t n) {
    return (r->ignoreCase ? mystrnicmp(a, b, n) : mystrncmp(a, b, n)) == 0;
}

}  // namespace

// A record missing a copy would match wrongly; when memory ran out there is no pattern at all.
static UT_Regexp* complete(UT_Regexp* r, bool piecesCopied) {
    // An exact record has no prefix, and a missing suffix or piece list counts as a failure only
    // when its length or count says there should be one.
    bool whole = piecesCopied && r->pattern != nullptr && (r->exact || r->prefix != nullptr) &&
                 (r->suffixLength == 0 || r->suffix != nullptr) &&
                 (r->pieceCount == 0 || r->pieces != nullptr);
    if (whole) return r;
    UT_RegexpDelRegexp(r);
    return nullptr;
}

// Splits the pattern at its stars into prefix, middle pieces and suffix. For "a*bc*d" the prefix
// is "a", the suffix "d", the single piece "bc", and minimumLength is 1 + 1 + 2 = 4. The caller
// frees the result with UT_RegexpDelRegexp; null means a null pattern or no memory.
UT_Regexp* UT_RegexpMakeExpr(const char* pattern, int32_t ignoreCase) {
    if (pattern == nullptr) return nullptr;
    auto* r = static_cast<UT_Regexp*>(calloc(1, sizeof(UT_Regexp)));
    if (r == nullptr) return nullptr;
    r->pattern = strdup(pattern);
    r->ignoreCase = ignoreCase;
    const char* first = strchr(pattern, '*');
    if (first == nullptr) {
        r->exact = 1;
        r->minimumLength = (int32_t)strlen(pattern);
        return complete(r, true);
    }
    const char* last = strrchr(pattern, '*');
    r->prefix = strndup(pattern, (size_t)(first - pattern));
    r->prefixLength = (int32_t)(first - pattern);
    if (last[1] != '\0') {
        r->suffix = strdup(last + 1);
        r->suffixLength = (int32_t)strlen(last + 1);
    }
    r->minimumLength = r->prefixLength + r->suffixLength;
    int stars = 0;
    for (const char* p = first; p != nullptr; p = strchr(p + 1, '*')) ++stars;
    // A piece lies between two neighbouring stars, so one star gives none and three give two.
    r->pieceCount = stars - 1;
    if (r->pieceCount > 0) r->pieces = static_cast<char**>(calloc((size_t)r->pieceCount, sizeof(char*)));
    bool piecesCopied = true;
    const char* star = first;
    for (int i = 0; i < r->pieceCount; ++i) {
        const char* next = strchr(star + 1, '*');
        size_t length = (size_t)(next - star - 1);
        // For adjacent stars the slot keeps the null from calloc, which UT_RegexpMatch skips. A
        // failed copy also leaves null, so piecesCopied has to tell the two apart.
        if (length > 0 && r->pieces != nullptr) {
            r->pieces[i] = strndup(star + 1, length);
            if (r->pieces[i] == nullptr) piecesCopied = false;
            r->minimumLength += (int32_t)length;
        }
        star = next;
    }
    return complete(r, piecesCopied);
}

// Empty text matches no pattern, not even "*", while the text "*" itself matches every record.
int UT_RegexpMatch(const UT_Regexp* r, const char* text) {
    if (r == nullptr || text == nullptr || *text == '\0') return 0;
    if (strcmp(text, "*") == 0) return 1;
    size_t n = strlen(text);
    if (r->exact) {
        if (n != (size_t)r->minimumLength) return 0;
        return (r->ignoreCase ? mystricmp(text, r->pattern) : mystrcmp(text, r->pattern)) == 0;
    }
    // This keeps prefix and suffix from overlapping: "ab*ba" needs four characters, so "aba" is
    // refused although it starts with "ab" and ends with "ba". It also keeps limit from falling
    // below p.
    if (n < (size_t)r->minimumLength) return 0;
    if (r->prefixLength > 0 && !sameN(r, text, r->prefix, (size_t)r->prefixLength)) return 0;
    if (r->suffixLength > 0 && !sameN(r, text + n - r->suffixLength, r->suffix, (size_t)r->suffixLength)) {
        return 0;
    }
    size_t p = (size_t)r->prefixLength;
    size_t limit = n - (size_t)r->suffixLength;
    // Each piece takes the leftmost place that fits, which leaves the most room for those after
    // it, so no backtracking is needed. For "a*bc*d" and "axbcd", p is 1 and limit 4: "xb" fails
    // at 1, "bc" fits at 2, and p becomes 4. For "abxcd" no place up to limit fits, and the result
    // is 0.
    for (int i = 0; i < r->pieceCount; ++i) {
        const char* piece = r->pieces == nullptr ? nullptr : r->pieces[i];
        if (piece == nullptr) continue;  // adjacent stars: an empty piece fits anywhere
        size_t k = strlen(piece);
        size_t q = p;
        while (q + k <= limit && !sameN(r, text + q, piece, k)) ++q;
        if (q + k > limit) return 0;
        p = q + k;
    }
    return 1;
}

// Compares the pattern texts literally, so "a/b" and "a.b" differ here although they match the
// same names.
int UT_RegexpSame(const UT_Regexp* a, const UT_Regexp* b) {
    if (a == nullptr || b == nullptr) return 0;
    return a->ignoreCase == b->ignoreCase && strcmp(a->pattern, b->pattern) == 0 ? 1 : 0;
}

// A record that ignores case is never the same as a plain string.
int UT_RegexpSameString(const UT_Regexp* r, const char* text) {
    if (r == nullptr || text == nullptr || r->ignoreCase != 0) return 0;
    return strcmp(r->pattern, text) == 0 ? 1 : 0;
}

// Accepts null and half-built records, since free ignores null; complete relies on this when a
// copy failed.
void UT_RegexpDelRegexp(UT_Regexp* r) {
    if (r == nullptr) return;
    for (int i = 0; r->pieces != nullptr && i < r->pieceCount; ++i) free(r->pieces[i]);
    free(r->pieces);
    free(r->prefix);
    free(r->suffix);
    free(r->pattern);
    free(r);
}
