// The system's text for an error number, or null when the system has none for it. The one place
// that knows how this platform names its errors; thread-safe.
#ifndef ZVUTIL_SYSTEM_ERROR_TEXT_H
#define ZVUTIL_SYSTEM_ERROR_TEXT_H

namespace zvutil {

const char* systemErrorText(int error);

}  // namespace zvutil

#endif
