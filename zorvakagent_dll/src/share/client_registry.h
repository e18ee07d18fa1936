// Client registry: the table of registered clients and the events each wants. Written only during
// start-up on the VM's loading thread, before the first delivery; read without locks afterwards.
#ifndef ZV_CLIENT_REGISTRY_H
#define ZV_CLIENT_REGISTRY_H

#include "zvapi.h"

extern int32_t numclients;  // rows of client_dlls in use, 0 to ZVAPI_MAX_CLIENTS

inline ZVAPI_DispatchFunction clientDispatch(int32_t client) {
    return reinterpret_cast<ZVAPI_DispatchFunction>(client_dlls[client][ZVAPI_CLIENT_SLOT_DISPATCH]);
}

#endif
