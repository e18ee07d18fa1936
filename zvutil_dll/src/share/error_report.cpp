/*
 * Formats printf-style failures into the shared last-error text, either directly or through
 * UT_ErrorHandler, which adds the system's text for errno.
 */
#include "error_report.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>

#include "ut_error.h"

namespace zvutil {

void reportError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(ErrorMessage, sizeof ErrorMessage, format, args);
    va_end(args);
}

void reportSystemError(const char* format, ...) {
    // Saved first because formatting may change errno, and restored below because UT_ErrorHandler
    // reads it.
    const int error = errno;
    char message[UT_ERROR_MESSAGE_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    errno = error;
    UT_ErrorHandler(message);
}

}  // namespace zvutil
