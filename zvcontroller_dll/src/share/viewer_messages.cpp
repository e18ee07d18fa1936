/*
 * Maps a message id to a layout string for its payload, telling a known message that carries
 * nothing (an empty string) from an id that is not listed (null).
 */
#include "viewer_messages.h"

extern "C" const char* CO_MessageLayout(int32_t id) {
    switch (id) {
        case CO_REPLY_MEMORY:
            return "lii";  // milliseconds, used, free
        case CO_REPLY_CHECKPOINT_SET:
            return "l";  // milliseconds
        case CO_REPLY_RECYCLING_LOCATION:
            return "*it";
        case CO_CLIENT_SNAPSHOT_WRITTEN:
            return "t";
        case CO_REPLY_EXIT_BEGUN:
        case CO_REPLY_SUSPENDED:
        case CO_REPLY_CONNECTED:
        case CO_REPLY_RUNNING:
        case CO_REPLY_EXIT_DONE:
        case CO_REPLY_CHECKPOINT_CLEARED:
        case CO_REPLY_PAUSED:
        case CO_REPLY_RECORDING:
        case CO_REPLY_HEAP_RECORDING:
        case CO_REPLY_HEAP_PAUSED:
        case CO_REPLY_DEAD_OBJECTS_ON:
        case CO_REPLY_DEAD_OBJECTS_OFF:
            return "";
        // Callers must test for null first, since an empty layout is a valid answer.
        default:
            return nullptr;
    }
}
