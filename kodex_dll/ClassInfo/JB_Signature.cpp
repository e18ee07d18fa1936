// Descriptor views and the process-wide parse cache (one method, one array descriptor).
#include "JB_Signature.h"

#include <stdint.h>
#include <string.h>

#include "JB_Vector.h"
#include "recovery_point.h"

const char* const JB_Signature::VOID_SIG = "V";
const char* const JB_Signature::BOOLEAN_SIG = "Z";
const char* const JB_Signature::BYTE_SIG = "B";
const char* const JB_Signature::CHAR_SIG = "C";
const char* const JB_Signature::SHORT_SIG = "S";
const char* const JB_Signature::INTEGER_SIG = "I";
const char* const JB_Signature::LONG_SIG = "J";
const char* const JB_Signature::FLOAT_SIG = "F";
const char* const JB_Signature::DOUBLE_SIG = "D";

namespace {

const char* currSig = nullptr;
JB_Vector* currArguments = nullptr;  // text positions: 0 the return type, 1..n the arguments
const char* arraySig = nullptr;
const char* arrayType = nullptr;

void* asSlot(uintptr_t position) {
    return reinterpret_cast<void*>(position);
}
uintptr_t asPosition(void* slot) {
    return reinterpret_cast<uintptr_t>(slot);
}

// Length of the descriptor at text; 0 after a failed check (and for an empty text). A loop, not
// recursion, since descriptors are outside input and may nest deeply.
unsigned long lengthAt(const char* text) {
    unsigned long length = 0;
    for (const char* p = text;;) {
        switch (*p) {
            case '[':
                while (*p == '[') {
                    ++p;
                    ++length;
                }
                continue;
            case '(': {
                const char* ptr = strchr(p, ')');
                JB_CHECK_RETURN(ptr != NULL && ptr[1] != '\0', 0);
                length += static_cast<unsigned long>(ptr - p) + 1;
                p = ptr + 1;
                continue;
            }
            case 'L': {
                const char* ptr = strchr(p, ';');
                JB_CHECK_RETURN(ptr != NULL, 0);
                return length + static_cast<unsigned long>(ptr - p) + 1;
            }
            case '\0':
                return length;
            default:
                return length + 1;
        }
    }
}

unsigned long stackOf(char descriptor) {
    switch (descriptor) {
        case 'B':
        case 'C':
        case 'F':
        case 'I':
        case 'L':
        case 'S':
        case 'Z':
        case '[':
            return 1;
        case 'D':
        case 'J':
            return 2;
        default:
            return 0;
    }
}

// Fills the method cache for text; false after a failure (which has already cleared the cache).
bool parseMethod(const char* text) {
    if (text == currSig) return true;
    if (currArguments == nullptr) currArguments = new JB_Vector;
    if (currArguments == nullptr) return false;
    currArguments->removeAll();
    currSig = text;
    const char* p = text + 1;
    for (;;) {
        if (*p == ')') {
            currArguments->prepend(asSlot(static_cast<uintptr_t>(p + 1 - text)));
            if (p[1] == '\0') {  // no return type
                kodex::failSilently();
                return false;
            }
            unsigned long length = lengthAt(p + 1);
            if (length == 0) return false;
            if (p[1 + length] != '\0') {
                kodex::failSilently();
                return false;
            }
            return true;
        }
        if (*p == '\0') {
            const char* ptr = p;
            JB_CHECK_RETURN(ptr[0] != '\0', false);
        }
        currArguments->append(asSlot(static_cast<uintptr_t>(p - text)));
        unsigned long length = lengthAt(p);
        if (length == 0) return false;
        p += length;
    }
}

void parseArray(const char* text) {
    if (text == arraySig) return;
    arraySig = text;
    const char* p = text;
    while (*p == '[') ++p;
    arrayType = p;
}

}  // namespace

namespace kodex {
// Tear-down: the cache's vector lives on the JB_Vector heap, which goes next.
void signatureCacheFini() {
    JB_Signature::clearCache();
    delete currArguments;
    currArguments = nullptr;
}
}  // namespace kodex

JB_Signature::JB_Signature(const char* text) : text(text) {
    if (text != nullptr) return;
    this->text = "";
    kodex::failSilently();
}

JB_Signature::~JB_Signature() {
    if (text == currSig) {
        currSig = nullptr;
        if (currArguments != nullptr) currArguments->removeAll();
    }
    if (text == arraySig) arraySig = arrayType = nullptr;
}

unsigned long JB_Signature::getLength() const {
    if (text[0] == '[') parse();
    return lengthAt(text);
}

void JB_Signature::parse() const {
    if (text[0] == '(') {
        parseMethod(text);
    } else if (text[0] == '[') {
        parseArray(text);
    } else {
        kodex::failSilently();
    }
}

unsigned long JB_Signature::getNumArguments() const {
    if (text[0] != '(' || !parseMethod(text)) return 0;
    return currArguments->getCount() - 1;
}

JB_Signature JB_Signature::getArgument(unsigned long i) const {
    unsigned long n = getNumArguments();
    if (i < 1 || i > n) {
        kodex::failSilently();
        return JB_Signature("");
    }
    return JB_Signature(text + asPosition(currArguments->getIndex(static_cast<uint32_t>(i))));
}

unsigned long JB_Signature::getNumStack() const {
    if (text[0] != '(') return stackOf(text[0]);
    unsigned long n = getNumArguments();
    unsigned long slots = 0;
    for (unsigned long i = 1; i <= n; ++i) slots += stackOf(text[asPosition(currArguments->getIndex(i))]);
    return slots;
}

unsigned long JB_Signature::sizeOf() const {
    switch (text[0]) {
        case 'B':
        case 'C':
        case 'F':
        case 'I':
        case 'L':
        case 'S':
        case 'Z':
            return 4;
        case '[':
            return ARRAY_SIZE;
        case 'D':
        case 'J':
            return 8;
        case 'V':
            return VOID_SIZE;
        default:
            kodex::failSilently();
            return 0;
    }
}

const char* JB_Signature::getCachedMethod() {
    return currSig;
}
const char* JB_Signature::getCachedArray() {
    return arraySig;
}
const char* JB_Signature::getCachedArrayType() {
    return arrayType;
}

void JB_Signature::clearCache() {
    currSig = nullptr;
    if (currArguments != nullptr) currArguments->removeAll();
    arraySig = arrayType = nullptr;
}
