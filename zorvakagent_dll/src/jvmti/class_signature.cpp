/*
 * Turns JVMTI signature text into JVMPI's class name and array kind by looking only at the length,
 * the leading characters and the last one.
 */
#include "class_signature.h"

#include <cstring>

#include "jvmpi.h"

bool InternalNameOf(const char* signature, std::string* name) {
    if (signature == nullptr) return false;
    size_t length = std::strlen(signature);
    if (length >= 2 && signature[0] == '[') {
        name->assign(signature, length);
        return true;
    }
    // Three characters is the least a class signature can have: "LA;" gives "A", while "L;" and a
    // primitive's "I" are refused and leave *name untouched.
    if (length < 3 || signature[0] != 'L' || signature[length - 1] != ';') return false;
    name->assign(signature + 1, length - 2);
    return true;
}

jint ArrayKindOf(const char* signature) {
    if (signature == nullptr || signature[0] != '[') return JVMPI_NORMAL_OBJECT;
    switch (signature[1]) {
        case 'Z':
            return JVMPI_BOOLEAN;
        case 'C':
            return JVMPI_CHAR;
        case 'F':
            return JVMPI_FLOAT;
        case 'D':
            return JVMPI_DOUBLE;
        case 'B':
            return JVMPI_BYTE;
        case 'S':
            return JVMPI_SHORT;
        case 'I':
            return JVMPI_INT;
        case 'J':
            return JVMPI_LONG;
        case 'L':
        case '[':
            return JVMPI_CLASS;
        // A bare "[" also ends here, because signature[1] is then the terminating zero.
        default:
            return JVMPI_NORMAL_OBJECT;
    }
}
