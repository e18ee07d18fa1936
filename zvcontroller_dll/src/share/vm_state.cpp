/*
 * Keeps the state bits in one shared word that writers change one at a time.
 */
#include "vm_state.h"

#include "controller_locks.h"

extern "C" {

uint32_t VMState = 0;

void CO_SetStatus(uint32_t set, uint32_t clear) {
    NamedLockHold hold(UT_LOCK_VMSTATE);
    uint32_t state = __atomic_load_n(&VMState, __ATOMIC_RELAXED);
    if (set != 0) state |= set;
    // Clearing comes last, so a bit in both masks ends up clear: from 0, set 6 and clear 2 give 4.
    if (clear != 0) state &= ~clear;
    __atomic_store_n(&VMState, state, __ATOMIC_RELEASE);
}

uint32_t CO_CheckState(uint32_t mask) {
    return stateNow() & mask;
}

}  // extern "C"
