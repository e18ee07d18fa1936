// The last-error text and the diagnostic printers. ErrorMessage is shared without a lock: callers
// report and fetch from one thread at a time (the viewer fetches after the failing call).
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "system_error_text.h"
#include "ut_error.h"

char ErrorMessage[UT_ERROR_MESSAGE_SIZE];

void UT_ErrorHandler(const char* message) {
    int error = errno;  // before anything below can change it
    if (message == nullptr) message = "";
    const char* text = zvutil::systemErrorText(error);
    // snprintf cuts an overlong message at the buffer and always terminates it.
    if (text != nullptr) {
        snprintf(ErrorMessage, sizeof ErrorMessage, "%s::%s", message, text);
    } else {
        snprintf(ErrorMessage, sizeof ErrorMessage, "%s::error number %d", message, error);
    }
}

char* UT_ErrorMessage(void) {
    return ErrorMessage;
}

void UT_Fatal(const char* file, int line, const char* text) {
    fprintf(stderr, "%s::%d %s\n", file ? file : "", line, text ? text : "");
    fflush(stderr);
}

void UT_FatalParam(const char* file, int line, const char* format, ...) {
    fprintf(stderr, "%s::%d ", file ? file : "", line);
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        vfprintf(stderr, format, args);
        va_end(args);
    }
    fputc('\n', stderr);
    fflush(stderr);
}

void MallocFailed(const char* file, int line) {
    fprintf(stderr, "Internal error ** zvutil_dll malloc failed at %s %d\n", file ? file : "", line);
    fputs("This was probably caused by a lack of memory.\n", stderr);
    fputs("Try either increasing your swap space or\n", stderr);
    fputs("reducing the amount of instrumentation requested\n", stderr);
    exit(1);
}

void UT_SetDebug(int) {}
