// Descriptor views and the per-thread parse cache (one method, one array descriptor).
#include "JB_Signature.h"

#include <stdint.h>
#include <string.h>

#include "JB_DynamicBuffer.h"
#include "JB_Vector.h"
#include "kodex_class_registry.h"
#include "recovery_point.h"
#include "thread_state.h"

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

// The calling thread's cache.
kodex::PerThread<const char*> currSig KODEX_THREAD_SLOT;         // the cached method descriptor's address
kodex::PerThread<JB_Vector*> currArguments KODEX_THREAD_SLOT;    // text positions: 0 the return type, 1..n
kodex::PerThread<JB_DynamicBuffer*> currCopy KODEX_THREAD_SLOT;  // the cached descriptor's text, NUL included
kodex::PerThread<const char*> arraySig KODEX_THREAD_SLOT;
kodex::PerThread<const char*> arrayType KODEX_THREAD_SLOT;

void* asSlot(uintptr_t position) {
    return reinterpret_cast<void*>(position);
}
uintptr_t asPosition(void* slot) {
    return reinterpret_cast<uintptr_t>(slot);
}

enum Measure { kWhole, kNoReturnType, kNoSemicolon };

// Length of the descriptor at text (0 for an empty text). A loop, not recursion, since descriptors are
// outside input and may nest deeply. For a malformed descriptor, ptr is what the search for the missing
// character found (null, or a ')' with nothing after it).
Measure measureAt(const char* text, unsigned long* length, const char** ptr) {
    *length = 0;
    for (const char* p = text;;) {
        switch (*p) {
            case '[':
                while (*p == '[') {
                    ++p;
                    ++*length;
                }
                continue;
            case '(': {
                *ptr = strchr(p, ')');
                if (*ptr == nullptr || (*ptr)[1] == '\0') return kNoReturnType;
                *length += static_cast<unsigned long>(*ptr - p) + 1;
                p = *ptr + 1;
                continue;
            }
            case 'L': {
                *ptr = strchr(p, ';');
                if (*ptr == nullptr) return kNoSemicolon;
                *length += static_cast<unsigned long>(*ptr - p) + 1;
                return kWhole;
            }
            case '\0':
                return kWhole;
            default:
                ++*length;
                return kWhole;
        }
    }
}

// Length of the descriptor at text; 0 after a failed check (and for an empty text).
unsigned long lengthAt(const char* text) {
    unsigned long length = 0;
    const char* ptr = nullptr;
    switch (measureAt(text, &length, &ptr)) {
        case kNoReturnType:
            JB_CHECK_RETURN(ptr != NULL && ptr[1] != '\0', 0);
            return 0;
        case kNoSemicolon:
            JB_CHECK_RETURN(ptr != NULL, 0);
            return 0;
        default:
            return length;
    }
}

// The length of the return type after the ')' at p, which must be one whole type that ends the text; 0
// when it is not.
unsigned long returnTypeLength(const char* p) {
    if (p[1] == '\0') {  // no return type
        kodex::failSilently();
        return 0;
    }
    unsigned long length = lengthAt(p + 1);
    if (length == 0) return 0;
    if (p[1 + length] != '\0') {
        kodex::failSilently();
        return 0;
    }
    return length;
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

bool cachedMethodIs(const char* text) {
    return text == currSig && currCopy != nullptr &&
           strcmp(text, reinterpret_cast<char*>(currCopy->getBuffer())) == 0;
}

// Fills the method cache for text; false after a failure. The cache names text only once every position
// is in, so a failure part-way (which jumps when armed) never leaves a half-filled cache behind.
bool parseMethod(const char* text) {
    if (cachedMethodIs(text)) return true;
    if (currArguments == nullptr) currArguments = new JB_Vector;
    if (currCopy == nullptr) currCopy = new JB_DynamicBuffer;
    if (currArguments == nullptr || currCopy == nullptr) return false;
    currSig = nullptr;
    currArguments->removeAll();
    const char* p = text + 1;
    for (;;) {
        if (*p == ')') {
            currArguments->prepend(asSlot(static_cast<uintptr_t>(p + 1 - text)));
            unsigned long length = returnTypeLength(p);
            if (length == 0) return false;
            const uint32_t size = static_cast<uint32_t>(p + 2 + length - text);
            currCopy->setCapacity(size);
            memcpy(currCopy->getBuffer(), text, size);
            currSig = text;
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

// The argument slots of a method descriptor, with parseMethod's checks but without filling the cache.
bool countArgumentSlots(const char* text, unsigned long* slots) {
    *slots = 0;
    const char* p = text + 1;
    for (;;) {
        if (*p == ')') {
            if (returnTypeLength(p) == 0) return false;
            return true;
        }
        if (*p == '\0') {
            const char* ptr = p;
            JB_CHECK_RETURN(ptr[0] != '\0', false);
        }
        unsigned long length = lengthAt(p);
        if (length == 0) return false;
        *slots += stackOf(*p);
        p += length;
    }
}

// Cheap enough to redo every time, so it never goes stale.
void parseArray(const char* text) {
    arraySig = text;
    const char* p = text;
    while (*p == '[') ++p;
    arrayType = p;
}

// Tear-down comes before the JB_Vector heap goes, since the cache's vector lives on it.
void releaseCache() {
    JB_Signature::clearCache();
    delete currArguments;
    currArguments = nullptr;
    delete currCopy;
    currCopy = nullptr;
}

// The frame empties the cache on every failure and releases it first in tear-down.
const kodex::HookRegistrar cacheHooks
    __attribute__((init_priority(KODEX_REGISTRAR_PRIORITY))) (&JB_Signature::clearCache, &releaseCache);

}  // namespace

JB_Signature::JB_Signature(const char* text) : text(text) {
    if (text != nullptr) return;
    this->text = "";
    kodex::failSilently();
}

bool JB_Signature::measure(const char* text, unsigned long* length) {
    const char* ptr = nullptr;
    return measureAt(text, length, &ptr) == kWhole;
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

unsigned long JB_Signature::getNumStackUncached() const {
    if (text[0] != '(') return stackOf(text[0]);
    unsigned long slots = 0;
    return countArgumentSlots(text, &slots) ? slots : 0;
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
    if (JB_Vector* arguments = currArguments) arguments->removeAll();
    arraySig = nullptr;
    arrayType = nullptr;
}
