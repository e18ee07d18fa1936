// Runs the agent's start-up in a process of its own, for the start-up tests:
//   startup_probe <vm kind> <option text | @null> [word...]
// VM kind 2 or 3 installs a client interface table of that kind; 1 installs none. Each further word
// goes through parsearg after start-up. Then event 4 is dispatched, one line is printed on each of
// standard output and standard error, and the state is written as key=value lines to the file named
// by ZV_TEST_STATE_FILE (written last, so a process that exits early leaves none).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "zvapi.h"

namespace {

const char* orNull(const char* text) {
    return text != nullptr ? text : "(null)";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s <vm kind> <option text | @null> [word...]\n", argv[0]);
        return 2;
    }
    int kind = atoi(argv[1]);
    static ZVAPI_Interface table;
    table.version = 1;
    table.vmKind = static_cast<uintptr_t>(kind);
    const char* text = strcmp(argv[2], "@null") == 0 ? nullptr : argv[2];

    AG_Initialize(text, kind == ZVAPI_VM_NONE ? nullptr : &table);

    std::string consumed;
    for (int i = 3; i < argc; i++) {
        if (!consumed.empty()) consumed += ",";
        consumed += std::to_string(parsearg(argv[i]));
    }

    ZVAPI_Event event = {};
    event.id = ZVAPI_EVENT_PROGRAM_EXIT;
    int32_t dispatched = AG_DispatchEvent(&event);

    printf("probe stdout\n");
    fflush(stdout);
    fprintf(stderr, "probe stderr\n");

    const char* statePath = getenv("ZV_TEST_STATE_FILE");
    FILE* state = statePath != nullptr ? fopen(statePath, "w") : nullptr;
    if (state == nullptr) return 3;
    char cwd[4096];
    fprintf(state, "function=%d\n", AG_GetZorvakFunction());
    fprintf(state, "flags=0x%x\n", AG_GetInstrumentation());
    fprintf(state, "exported_flags=0x%x\n", InstrumentationState);
    fprintf(state, "vm=%d\n", AG_GetVM());
    fprintf(state, "table=%s\n",
            AG_GetZVAPIInterface() == (kind == ZVAPI_VM_NONE ? nullptr : &table) ? "given" : "other");
    fprintf(state, "using_old_vm=%d\n", using_old_vm);
    fprintf(state, "snapshot_dir=%s\n", orNull(AG_GetSnapshotDir()));
    fprintf(state, "output_file=%s\n", orNull(AG_GetOutputFile()));
    fprintf(state, "socket=%s\n", orNull(AG_GetSocketValue()));
    fprintf(state, "program_name=%s\n", orNull(AG_GetProgramName()));
    fprintf(state, "force_jvmpi=%d\n", force_jvmpi);
    fprintf(state, "vm_vendor=%d\n", vm_vendor);
    fprintf(state, "vm_vendor_str=%s\n", orNull(vm_vendor_str));
    fprintf(state, "num_client_libs=%d\n", num_client_libs);
    fprintf(state, "loaded_libs=%d\n",
            (client_libs[0] != nullptr) + (client_libs[1] != nullptr) + (client_libs[2] != nullptr));
    fprintf(state, "consumed=%s\n", consumed.c_str());
    fprintf(state, "dispatched=%d\n", dispatched);
    fprintf(state, "cwd=%s\n", getcwd(cwd, sizeof cwd) != nullptr ? cwd : "(unknown)");
    fclose(state);
    return 0;
}
