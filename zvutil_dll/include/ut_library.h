/* Shared-library loading. */
#ifndef UT_LIBRARY_H
#define UT_LIBRARY_H

#include "zvutil_export.h"

ZVUTIL_BEGIN_DECLS

/* Opens "lib<name>.so" with lazy binding; null with "Loading of library %s failed" in the
   last-error text. */
ZVUTIL_EXPORT void* UT_LoadLibrary(const char* name);
ZVUTIL_EXPORT void* UT_GetFunction(void* handle, const char* symbol);
ZVUTIL_EXPORT void UT_UnloadLibrary(void* handle);

ZVUTIL_END_DECLS

#endif
