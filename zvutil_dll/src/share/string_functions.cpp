// Text copies and comparisons of libzvutil, and its checked allocation. Stateless.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "ut_string.h"

// The last two arguments are ignored. The copy comes from strdup, so the caller owns it and
// releases it with free.
char* UT_strAlloc(const char* text, const char*, int) {
    return text == nullptr ? nullptr : strdup(text);
}

int UT_strcasecmp(const char* a, const char* b) {
    for (;; ++a, ++b) {
        // The casts matter because tolower is undefined for negative char values other than EOF.
        int d = tolower((unsigned char)*a) - tolower((unsigned char)*b);
        if (d != 0 || *a == '\0') return d;
    }
}

int UT_strncasecmp(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        int d = tolower((unsigned char)a[i]) - tolower((unsigned char)b[i]);
        if (d != 0 || a[i] == '\0') return d;
    }
    return 0;
}

char* UT_strrstr(const char* text, const char* part) {
    if (text == nullptr) return nullptr;
    size_t n = strlen(text);
    if (part == nullptr || *part == '\0') return const_cast<char*>(text + n);
    size_t k = strlen(part);
    if (k > n) return nullptr;
    // Testing before decrementing keeps the unsigned index from wrapping: for lengths 5 and 2, i
    // runs 3, 2, 1, 0.
    for (size_t i = n - k + 1; i-- > 0;) {
        if (memcmp(text + i, part, k) == 0) return const_cast<char*>(text + i);
    }
    return nullptr;
}

int UT_EndsWith(const char* text, const char* end) {
    // An empty end does not match here, whereas UT_strrstr finds an empty part at the end of the
    // text.
    if (text == nullptr || end == nullptr || *text == '\0' || *end == '\0') return 0;
    size_t n = strlen(text), k = strlen(end);
    return n >= k && memcmp(text + n - k, end, k) == 0 ? 1 : 0;
}

void* UT_malloc(size_t size) {
    // The block comes back zeroed; bytes added later by UT_realloc do not.
    return calloc(1, size);
}
void UT_free(void* p) {
    free(p);
}
void* UT_realloc(void* p, size_t size) {
    return realloc(p, size);
}
