/* The controller's C interface compiles as C, the way a C client includes it. */
#include "viewer_protocol.h"
#include "zvcontroller.h"

int co_header_check(void) {
    return CO_STATE_CONNECTED + CO_BREAK_RESUME + CO_REQUEST_FILTER + CO_REPLY_RUNNING +
           CO_CHANNEL_BUFFER_SIZE;
}
