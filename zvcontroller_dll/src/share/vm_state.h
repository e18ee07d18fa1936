// Reading VMState inside the controller. Changes go through CO_SetStatus (named lock 3); reads are
// atomic loads without the lock, so a reader sees each change whole.
#ifndef ZV_VM_STATE_H
#define ZV_VM_STATE_H

#include "zvcontroller.h"

inline uint32_t stateNow() {
    return __atomic_load_n(&VMState, __ATOMIC_ACQUIRE);
}
// Every one of bits is set.
inline bool stateHas(uint32_t bits) {
    return (stateNow() & bits) == bits;
}
// The request condition "enabled, not exiting".
inline bool enabledAndNotExiting() {
    uint32_t s = stateNow();
    return (s & CO_STATE_REQUESTS_ENABLED) != 0 && (s & CO_STATE_EXITING) == 0;
}
inline bool notExiting() {
    return (stateNow() & CO_STATE_EXITING) == 0;
}
inline bool viewerConnected() {
    return stateHas(CO_STATE_CONNECTED);
}

#endif
