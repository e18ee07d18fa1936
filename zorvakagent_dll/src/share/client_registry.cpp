/*
 * Holds one row of pointers per client, in which the event number is itself the column of that
 * client's marker and separate slots hold its name and dispatch function. A client registers its
 * dispatch function first, gets its row index as its id, and passes that id to subscribe to
 * events. A non-null marker is what makes the dispatcher and AG_HasListener see the client for
 * that event.
 */
#include "client_registry.h"

#include <cstring>

#include "ut_error.h"
#include "ut_string.h"

void* client_dlls[ZVAPI_MAX_CLIENTS][ZVAPI_CLIENT_SLOTS];
void** profiler_dll = nullptr;
ZVAPI_DispatchFunction EnterCallBack = nullptr;
ZVAPI_DispatchFunction ExitCallBack = nullptr;
int32_t numclients = 0;

namespace {

bool validEvent(int32_t event) {
    return event >= 0 && event < ZVAPI_EVENT_COUNT;
}

}  // namespace

extern "C" {

int32_t AG_RegisterDll(const char* name, ZVAPI_DispatchFunction dispatch) {
    if (numclients >= ZVAPI_MAX_CLIENTS) {
        UT_FatalParam(__FILE__, __LINE__, "Already have the maximum %d clients", numclients);
        return -1;
    }
    if (dispatch == nullptr) {
        UT_FatalParam(__FILE__, __LINE__, "Client %s must provide a dispatch function", name ? name : "");
        return -1;
    }
    void** row = client_dlls[numclients];
    row[ZVAPI_CLIENT_SLOT_NAME] = name ? UT_strAlloc(name, __FILE__, __LINE__) : nullptr;
    row[ZVAPI_CLIENT_SLOT_DISPATCH] = reinterpret_cast<void*>(dispatch);
    profiler_dll = row;
    // The id is the row just filled: the first client gets 0 and the count becomes 1.
    return numclients++;
}

void* AG_RegisterEvent(int32_t client, int32_t event, void* marker) {
    if (!validEvent(event)) {
        UT_FatalParam(__FILE__, __LINE__, "Bad callback event %d", event);
        return ZVAPI_BAD_MARKER;
    }
    if (client < 0 || client >= numclients) {
        UT_FatalParam(__FILE__, __LINE__, "Bad client id %d", client);
        return ZVAPI_BAD_MARKER;
    }
    // The previous marker goes back to the caller; storing null ends this client's subscription to
    // the event.
    void* old = client_dlls[client][event];
    client_dlls[client][event] = marker;
    ZVAPI_DispatchFunction now = marker != nullptr ? clientDispatch(client) : nullptr;
    if (event == ZVAPI_EVENT_METHOD_ENTRY) EnterCallBack = now;
    if (event == ZVAPI_EVENT_METHOD_EXIT) ExitCallBack = now;
    return old;
}

int32_t AG_HasListener(int32_t event) {
    if (!validEvent(event)) return 0;
    for (int32_t c = 0; c < numclients; ++c) {
        if (client_dlls[c][event] != nullptr) return 1;
    }
    return 0;
}

}  // extern "C"
