#include "system_error_text.h"

#include <string.h>

namespace zvutil {

// strerrordesc_np answers null for numbers glibc has no text for, where strerror would invent
// "Unknown error N"; that distinction decides between the two last-error forms.
const char* systemErrorText(int error) {
    return strerrordesc_np(error);
}

}  // namespace zvutil
