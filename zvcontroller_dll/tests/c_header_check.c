/* The controller's C interface compiles as C, the way a C client includes it. */
#include "viewer_messages.h"
#include "viewer_protocol.h"
#include "zvcontroller.h"

int co_header_check(void) {
    return CO_STATE_CONNECTED + CO_BREAK_RESUME + CO_REQUEST_FILTER + CO_REPLY_RUNNING +
           CO_CHANNEL_BUFFER_SIZE + CO_CLIENT_SNAPSHOT_WRITTEN + CO_FILTER_TEXT_LIMIT +
           (CO_MessageLayout(CO_REPLY_MEMORY) != 0);
}
