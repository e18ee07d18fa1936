/* Diagnostics and the last-error text of libzvutil. The last-error buffer is process-wide and
   unguarded: callers use it from one thread at a time or copy it. */
#ifndef UT_ERROR_H
#define UT_ERROR_H

#include "zvutil_export.h"

ZVUTIL_BEGIN_DECLS

#define UT_ERROR_MESSAGE_SIZE 1000

ZVUTIL_EXPORT extern char ErrorMessage[UT_ERROR_MESSAGE_SIZE];

/* Fills the last-error text with "%s::%s" (message, system text of errno) or
   "%s::error number %d" when the system has no text. */
ZVUTIL_EXPORT void UT_ErrorHandler(const char* message);
ZVUTIL_EXPORT char* UT_ErrorMessage(void);

/* "%s::%d %s\n" on standard error; does not end the process. */
ZVUTIL_EXPORT void UT_Fatal(const char* file, int line, const char* text);
/* "%s::%d ", the format with its one value, a line end; does not end the process. */
ZVUTIL_EXPORT void UT_FatalParam(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
/* Prints the out-of-memory text and exits with status 1. */
ZVUTIL_EXPORT void MallocFailed(const char* file, int line) __attribute__((noreturn));
ZVUTIL_EXPORT void UT_SetDebug(int flag);

ZVUTIL_END_DECLS

#endif
