// Allocation for the record classes: owned text copies and new objects, where running out of memory
// ends the process with the library's message (no exception leaves the library).
#ifndef ZVUTIL_OWNED_TEXT_H
#define ZVUTIL_OWNED_TEXT_H

#include <stdlib.h>
#include <string.h>

#include <new>

#include "ut_error.h"

namespace zvutil {

// A heap copy of text (null for null).
inline char* copyText(const char* text) {
    if (text == nullptr) return nullptr;
    char* copy = strdup(text);
    if (copy == nullptr) MallocFailed(__FILE__, __LINE__);
    return copy;
}

template <typename T>
T* newRecord() {
    T* record = new (std::nothrow) T();
    if (record == nullptr) MallocFailed(__FILE__, __LINE__);
    return record;
}

}  // namespace zvutil

#endif
