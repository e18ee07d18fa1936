// Option texts of the form name=value,value,... No global state.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "ut_options.h"

namespace {

// Bounds the scan of UT_getOptionListValue when it gets a negative count and relies on a null
// entry to end the list.
constexpr int kUnboundedListLimit = 1000;

// Calls visit(piece, length) for every non-empty comma-separated piece; returns how many there were.
template <typename Visit>
int forEachValue(const char* values, Visit visit) {
    // Pieces are not terminated, so visitors must use the length. "a,,b" visits "a" and "b" and
    // returns 2.
    int count = 0;
    const char* p = values;
    while (*p != '\0') {
        const char* end = strchr(p, ',');
        size_t length = end == nullptr ? strlen(p) : (size_t)(end - p);
        if (length > 0) {
            visit(p, length);
            ++count;
        }
        if (end == nullptr) break;
        p = end + 1;
    }
    return count;
}

// Only the first '=' separates: "x=a=b" has the value "a=b", and an option without '=' has no
// values.
const char* valuePart(const char* option) {
    const char* equals = strchr(option, '=');
    return equals == nullptr ? "" : equals + 1;
}

}  // namespace

// The caller owns the name, the array and each string in it. "x=a,,b" gives the name "x", a count
// of 2 and the values "a" and "b".
char** UT_parseOption(const char* option, char** name, int* count) {
    if (option == nullptr) option = "";
    const char* equals = strchr(option, '=');
    if (name != nullptr) {
        *name = equals == nullptr ? strdup(option) : strndup(option, (size_t)(equals - option));
    }
    const char* values = valuePart(option);
    int n = forEachValue(values, [](const char*, size_t) {});
    // Stored before the allocation, so a null result with a count above 0 means that memory ran
    // out.
    if (count != nullptr) *count = n;
    if (n == 0) return nullptr;
    auto* result = static_cast<char**>(calloc((size_t)n, sizeof(char*)));
    if (result == nullptr) return nullptr;
    int i = 0;
    // Walks the same text as the counting pass, so i stays below n.
    forEachValue(values, [&](const char* piece, size_t length) { result[i++] = strndup(piece, length); });
    return result;
}

// Returns a heap copy only when there is exactly one value: "x=a" gives "a", while "x=" and
// "x=a,b" give null.
char* UT_getOptionValue(const char* option) {
    if (option == nullptr) return nullptr;
    const char* single = nullptr;
    size_t singleLength = 0;
    int n = forEachValue(valuePart(option), [&](const char* piece, size_t length) {
        single = piece;
        singleLength = length;
    });
    return n == 1 ? strndup(single, singleLength) : nullptr;
}

int UT_compareOption(const char* option, const char* name) {
    if (name == nullptr) name = "";
    if (option == nullptr) return *name == '\0' ? 1 : 0;
    size_t i = 0;
    for (; name[i] != '\0'; ++i) {
        // An option shorter than the name stops here, as its terminator differs from the name's
        // character.
        if (tolower((unsigned char)option[i]) != tolower((unsigned char)name[i])) return 0;
    }
    // The name must end where the option's does: "Depth=3" matches "depth" but not "dep".
    return option[i] == '\0' || option[i] == '=' ? 1 : 0;
}

char* UT_getOptionListValue(char** options, int count, const char* name) {
    if (options == nullptr || name == nullptr) return nullptr;
    int limit = count < 0 ? kUnboundedListLimit : count;
    for (int i = 0; i < limit && options[i] != nullptr; ++i) {
        // The first option with the name decides; if it has no single value the result is null and
        // later ones are not tried.
        if (UT_compareOption(options[i], name)) return UT_getOptionValue(options[i]);
    }
    return nullptr;
}
