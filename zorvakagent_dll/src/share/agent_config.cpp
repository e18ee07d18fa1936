// Start-up state and its accessors.
#include "agent_config.h"

char* zorvak_args[kMaxOptionWords + 1];
char* passed_args[kMaxOptionWords + 1];
int32_t num_passed = 0;
int32_t zorvak_function = ZVAPI_FUNCTION_NONE;
ZVAPI_Interface* zvapi_interface = nullptr;
char* output_file = nullptr;
char* snapshot_dir = nullptr;
char* program_name = nullptr;
char* socket_value = nullptr;
void (*ibm_setup_hook)(void) = nullptr;
void (*instrumentation_hook)(void) = nullptr;

uint32_t InstrumentationState = ZVAPI_INSTR_INITIAL;
int32_t force_jvmpi = 0;
int32_t vm_vendor = 1;
const char* vm_vendor_str = "Sun";
int32_t using_old_vm = 1;
void* client_libs[ZVAPI_MAX_CLIENTS];
int32_t num_client_libs = 0;

// Clients change the word from any thread while events read it, so every access is atomic; the
// word itself stays a plain exported unsigned that clients may read directly.
void AG_SetInstrumentation(uint32_t set, uint32_t clear) {
    uint32_t old = __atomic_load_n(&InstrumentationState, __ATOMIC_RELAXED);
    while (!__atomic_compare_exchange_n(&InstrumentationState, &old, set | (old & ~clear), true,
                                        __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
    }
    void (*hook)(void) = __atomic_load_n(&instrumentation_hook, __ATOMIC_ACQUIRE);
    if (hook != nullptr && (set | (old & ~clear)) != old) hook();
}

uint32_t AG_GetInstrumentation(void) {
    return __atomic_load_n(&InstrumentationState, __ATOMIC_RELAXED);
}

int32_t AG_GetZorvakFunction(void) {
    return zorvak_function;
}
const char* AG_GetProgramName(void) {
    return program_name;
}
const char* AG_GetSnapshotDir(void) {
    return snapshot_dir;
}
const char* AG_GetOutputFile(void) {
    return output_file;
}
const char* AG_GetSocketValue(void) {
    return socket_value;
}
// Slot 1 of the table names the VM; before a table is installed there is none.
int32_t AG_GetVM(void) {
    return zvapi_interface != nullptr ? static_cast<int32_t>(zvapi_interface->vmKind) : ZVAPI_VM_NONE;
}
ZVAPI_Interface* AG_GetZVAPIInterface(void) {
    return zvapi_interface;
}
