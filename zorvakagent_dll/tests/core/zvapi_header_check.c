/* The client header as a C client sees it: it must compile as C and give the records the field
   order clients rely on. */
#include <stddef.h>
#include <stdio.h>

#include "zvapi.h"

/* The enum counts up from 0, so pinning its last id also catches an event added or dropped before
   it. */
_Static_assert(ZVAPI_EVENT_PAUSE_DEAD_OBJECTS == 36, "event ids run from 0 to 36");
/* Sizes are counted in pointers, so the check holds for 4-byte and 8-byte pointers alike. With
   slot 23 pinned below, getKODEXClass is also proven to be the last slot. */
_Static_assert(sizeof(ZVAPI_Interface) == 24 * sizeof(void*), "the client table has 24 slots");
_Static_assert(offsetof(ZVAPI_Interface, getKODEXClass) == 23 * sizeof(void*), "slot 23");
_Static_assert(offsetof(ZVAPI_Interface, getJNIEnv) == 21 * sizeof(void*), "slot 21");
_Static_assert(offsetof(ZVAPI_Interface, heapDump) == 10 * sizeof(void*), "slot 10");
_Static_assert(offsetof(ZVAPI_Event, payload) == 2 * sizeof(void*), "payload from the third word");
_Static_assert(offsetof(ZVAPI_Event, payload.programStopped.time) == offsetof(ZVAPI_Event, payload) + 8,
               "time stamp follows the flags word");
_Static_assert(offsetof(ZVAPI_Event, payload.memoryRecycling.second) == offsetof(ZVAPI_Event, payload) + 1,
               "the two request bytes are adjacent");
/* Only the order is pinned, not the distance, so fields may still be added between the two. */
_Static_assert(offsetof(ZVAPI_Thread_Local, clientWords) > offsetof(ZVAPI_Thread_Local, announced),
               "record field order");

static int32_t countEvents(ZVAPI_Event* event) {
    return event->id;
}

int main(void) {
    ZVAPI_Event event = {0};
    event.id = ZVAPI_EVENT_SNAPSHOT;
    event.payload.snapshot.name = "x";
    /* No cast here: the compiler itself checks that the typedef matches a plain C function. */
    ZVAPI_DispatchFunction dispatch = countEvents;
    /* countEvents returns the id, so this also pins ZVAPI_EVENT_SNAPSHOT to 20. */
    if (dispatch(&event) != 20) {
        fprintf(stderr, "dispatch through the typedef failed\n");
        return 1;
    }
    return 0;
}
