// A small analysis client for the start-up tests, built once per client name (ZV_CLIENT_NAME) as
// lib<name>.so. It appends what it receives to the file named by ZV_TEST_CLIENT_LOG:
//   init <name> <flag word in hex>   when Zorvak_Initialize is called
//   arg [<word>]                     for each option word handed over
//   client <number>                  the number AG_RegisterDll gave it
//   event <name> <id>                for each event delivered to it
// Built with ZV_CLIENT_WITHOUT_ENTRY it lacks Zorvak_Initialize, as a broken client would.
#include <stdio.h>
#include <stdlib.h>

#include "zvapi.h"

#ifndef ZV_CLIENT_NAME
#error ZV_CLIENT_NAME names the client
#endif

namespace {

FILE* openLog() {
    const char* path = getenv("ZV_TEST_CLIENT_LOG");
    return path != nullptr ? fopen(path, "a") : nullptr;
}

// Each client answers with its own bit so a dispatcher's OR shows who was called.
int32_t answer() {
    const char* name = ZV_CLIENT_NAME;
    if (name[0] == 'p') return 1;
    if (name[0] == 'c') return 2;
    return 4;
}

int32_t dispatch(ZVAPI_Event* event) {
    if (FILE* log = openLog()) {
        fprintf(log, "event %s %d\n", ZV_CLIENT_NAME, event->id);
        fclose(log);
    }
    return answer();
}

}  // namespace

#ifndef ZV_CLIENT_WITHOUT_ENTRY
static int clientNumber = -1;

extern "C" __attribute__((visibility("default"))) int Zorvak_Initialize(char** args) {
    FILE* log = openLog();
    if (log != nullptr) {
        fprintf(log, "init %s 0x%x\n", ZV_CLIENT_NAME, AG_GetInstrumentation());
        for (int i = 0; args[i] != nullptr; i++) fprintf(log, "arg [%s]\n", args[i]);
    }
    clientNumber = AG_RegisterDll(ZV_CLIENT_NAME, dispatch);
    AG_RegisterEvent(clientNumber, ZVAPI_EVENT_PROGRAM_EXIT, reinterpret_cast<void*>(1));
    if (log != nullptr) {
        fprintf(log, "client %d\n", clientNumber);
        fclose(log);
    }
    printf("%s client initialised\n", ZV_CLIENT_NAME);
    return 1;
}
#else
// The dispatch function is all this broken client exports.
extern "C" __attribute__((visibility("default"))) int32_t Zorvak_Dispatch(ZVAPI_Event* event) {
    return dispatch(event);
}
#endif
