// Formatted failures into the last-error text: plain, or followed by the system's text for errno
// ("%s::%s", through UT_ErrorHandler). Same thread rules as the last-error text itself.
#ifndef ZVUTIL_ERROR_REPORT_H
#define ZVUTIL_ERROR_REPORT_H

namespace zvutil {

void reportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void reportSystemError(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zvutil

#endif
