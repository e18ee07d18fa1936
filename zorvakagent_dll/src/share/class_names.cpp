// Class naming used throughout the agent: display names (pooled), the class-type mask and the basic
// type code of a field descriptor. Pooling runs under named lock 0 (recursive, so callers may hold it).
#include <cstdlib>
#include <cstring>

#include "zvapi.h"

namespace {

// Null for any other character, including 'L' and the terminator, which tells arrayDisplayName
// that the element is not a primitive.
const char* primitiveName(char code) {
    switch (code) {
        case 'B':
            return "byte";
        case 'C':
            return "char";
        case 'D':
            return "double";
        case 'F':
            return "float";
        case 'I':
            return "int";
        case 'J':
            return "long";
        case 'S':
            return "short";
        case 'Z':
            return "boolean";
        default:
            return nullptr;
    }
}

// Callers free their temporary text right after this returns, so they must pass on the pool's
// string and never text itself.
const char* pooled(const char* text) {
    UT_Lock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
    const char* result = hashString(text);
    UT_UnLock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
    return result;
}

// "[[I" -> "int[ ][ ]", "[Ljava/lang/String;" -> "java/lang/String[ ]". Null when the descriptor is
// not one we can name; the caller then keeps the descriptor itself.
char* arrayDisplayName(const char* descriptor) {
    size_t dims = 0;
    while (descriptor[dims] == '[') ++dims;
    const char* element = descriptor + dims;
    const char* base = primitiveName(*element);
    size_t baseLength = 0;
    // The primitive code must end the descriptor: "[Ix" fails here, is no 'L' either, and ends as
    // null.
    if (base != nullptr && element[1] == '\0') {
        baseLength = std::strlen(base);
    } else if (*element == 'L') {
        const char* end = std::strchr(element, ';');
        // Refuses a missing semicolon, text after it, and the empty class name in "[L;".
        if (end == nullptr || end[1] != '\0' || end == element + 1) return nullptr;
        base = element + 1;
        baseLength = static_cast<size_t>(end - base);
    } else {
        return nullptr;
    }
    // Each dimension adds three characters: "[[I" needs 3 + 6 + 1 = 10 bytes for "int[ ][ ]" and
    // its terminator.
    char* name = static_cast<char*>(std::malloc(baseLength + 3 * dims + 1));
    if (name == nullptr) return nullptr;
    std::memcpy(name, base, baseLength);
    char* out = name + baseLength;
    for (size_t i = 0; i < dims; ++i, out += 3) std::memcpy(out, "[ ]", 3);
    *out = '\0';
    return name;
}

// The comparison stops at the terminator of a text shorter than the prefix, so such a text simply
// does not match.
bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

extern "C" {

// An array that cannot be renamed, even for lack of memory, is pooled under its descriptor,
// whereas a dotted name that cannot be copied gives null.
const char* AG_ZorvakClassName(const char* name) {
    if (name == nullptr) return nullptr;
    if (name[0] == '[') {
        char* display = arrayDisplayName(name);
        if (display == nullptr) return pooled(name);
        const char* result = pooled(display);
        std::free(display);
        return result;
    }
    if (std::strchr(name, '.') == nullptr) return pooled(name);
    // Dots become slashes one for one, as in "java.lang.String" to "java/lang/String", so the copy
    // needs exactly the original length plus the terminator.
    char* slashed = static_cast<char*>(std::malloc(std::strlen(name) + 1));
    if (slashed == nullptr) return nullptr;
    char* out = slashed;
    for (const char* in = name; *in != '\0'; ++in) *out++ = *in == '.' ? '/' : *in;
    *out = '\0';
    const char* result = pooled(slashed);
    std::free(slashed);
    return result;
}

// Expects slashed names: "java.lang.String" matches no prefix and gets no system bit. The two bits
// are independent, so a program class under one of these prefixes carries both.
int32_t AG_ClassType(const char* name) {
    if (name == nullptr) return 0;
    int32_t type = 0;
    if (startsWith(name, "java/") || startsWith(name, "sun/") || startsWith(name, "javax/") ||
        startsWith(name, "com/sun/"))
        type |= ZVAPI_CLASS_SYSTEM;
    const char* program = AG_GetProgramName();
    if (program != nullptr && std::strcmp(program, name) == 0) type |= ZVAPI_CLASS_PROGRAM;
    return type;
}

// Only the first character counts, so "[I" gives 2 like any object reference while "I" gives 10;
// an unlisted start such as 'V' gives 0.
int32_t AG_SignatureToType(char descriptorStart) {
    switch (descriptorStart) {
        case 'Z':
            return 4;
        case 'C':
            return 5;
        case 'F':
            return 6;
        case 'D':
            return 7;
        case 'B':
            return 8;
        case 'S':
            return 9;
        case 'I':
            return 10;
        case 'J':
            return 11;
        case 'L':
        case '[':
            return 2;
        default:
            return 0;
    }
}

}  // extern "C"
