// The error and warning registry: records of (code, message) kept newest first, errors and warnings
// apart. Messages are stored as given, never copied, so they must outlive their record (literals).
// Records come from the library's entryHeap. Each thread has its own registry (thread_state.h): a thread
// reads the records of its own failures only.
#ifndef KODEX_ERROR_REGISTRY_H
#define KODEX_ERROR_REGISTRY_H

#include "JB_LinkList.h"
#include "kodex_export.h"

struct errorMsg {
    long err;   // negative for errors, positive for warnings
    char* msg;  // not owned
};

// The code of the record that a failed check leaves when no recovery point of the caller's was armed
// (the library's own recovery scope caught it); its message is the failed condition's text.
#define JB_CHECK_FAILED (-2L)

extern "C" {
KODEX_EXPORT void SignalError(long err, char* msg);       // check "err < 0"
KODEX_EXPORT void SignalWarning(long warnno, char* msg);  // check "warnno > 0"
KODEX_EXPORT int HasError(void);
KODEX_EXPORT int HasWarning(void);
// Newest record by value; check "HasError()" / "HasWarning()". On an empty registry (caught by the
// library's own recovery scope) the result is {0, nullptr}.
KODEX_EXPORT errorMsg JB_GetLastError(void);
KODEX_EXPORT errorMsg JB_GetLastWarning(void);
// Removes the newest record and returns it; same checks and empty result.
KODEX_EXPORT errorMsg JB_ClearLastError(void);
KODEX_EXPORT errorMsg JB_ClearLastWarning(void);
}

// Enumerations over the records (errorMsg*), newest first; each belongs to its list (null once torn down).
KODEX_EXPORT JB_LinkList::Enumeration* JB_GetError();
KODEX_EXPORT JB_LinkList::Enumeration* JB_GetWarning();

namespace kodex {
// Set up / torn down around the class sequence (the registry lives longer than every pool).
void errorRegistryInit();
void errorRegistryFini();
}  // namespace kodex

#endif
