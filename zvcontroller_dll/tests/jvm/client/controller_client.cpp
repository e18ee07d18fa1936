// The test client of the controller's real-VM test, loaded by the agent as the "profiler" library: it
// connects to the viewer once the VM has started, holds the ending program in the exit breakpoint
// until the viewer closes its window, and writes each event the controller raises to the file named
// by ZV_CONTROLLER_LOG, one line each:
//   connect|<result>   event|<id>[|<flags>]   exit|back
// Events arrive on several threads; the file is written under one mutex.
#include <stdio.h>
#include <stdlib.h>

#include <mutex>
#include <string>

#include "zvapi.h"
#include "zvcontroller.h"

namespace {

std::mutex& logLock = *new std::mutex;  // guards log; never destroyed (the VM may end on any thread)
FILE* log = nullptr;
int marker;

void line(const std::string& text) {
    std::lock_guard<std::mutex> hold(logLock);
    if (log == nullptr) return;
    fprintf(log, "%s\n", text.c_str());
    fflush(log);
}

int32_t dispatch(ZVAPI_Event* e) {
    switch (e->id) {
        case ZVAPI_EVENT_VM_INIT:
            line("connect|" + std::to_string(CO_ConnectToViewer()));
            break;
        case ZVAPI_EVENT_PROGRAM_EXIT:
            line("event|4");
            CO_ProgramExitBreakpoint(1);
            line("exit|back");
            break;
        case ZVAPI_EVENT_PROGRAM_STOPPED:
        case ZVAPI_EVENT_PROGRAM_STARTED:
            line("event|" + std::to_string(e->id) + "|" + std::to_string(e->payload.programStopped.flags));
            break;
        default:
            line("event|" + std::to_string(e->id));
            break;
    }
    return 0;
}

}  // namespace

int Zorvak_Initialize(char**) {
    const char* path = getenv("ZV_CONTROLLER_LOG");
    if (path != nullptr) log = fopen(path, "w");
    int32_t client = AG_RegisterDll("controller-test", dispatch);
    for (int32_t id :
         {ZVAPI_EVENT_VM_INIT, ZVAPI_EVENT_PROGRAM_EXIT, ZVAPI_EVENT_SNAPSHOT, ZVAPI_EVENT_PROGRAM_STOPPED,
          ZVAPI_EVENT_PROGRAM_STARTED, ZVAPI_EVENT_VIEWER_CONNECTED})
        AG_RegisterEvent(client, id, &marker);
    return 0;
}
