// Client services that turn a client's or the viewer's wish into an agent event, and the exclusive
// heap snapshot. They run on the caller's thread and deliver through the dispatcher.
#include "zvapi.h"

int32_t jdk11 = 0;

namespace {

int32_t deliver(ZVAPI_Event& event) {
    return AG_DispatchEvent(&event);
}

ZVAPI_Event eventOf(int32_t id) {
    ZVAPI_Event event{};
    event.id = id;
    return event;
}

}  // namespace

extern "C" {

int32_t AG_Snapshot(const char* name) {
    ZVAPI_Event event = eventOf(ZVAPI_EVENT_SNAPSHOT);
    event.payload.snapshot.name = name;
    deliver(event);
    return 1;
}

// No suspension can start while the VM walks the heap for the dump.
int32_t AG_HeapSnapshot(const char* name) {
    ZVAPI_Interface* table = AG_GetZVAPIInterface();
    if (table == nullptr || table->heapDump == nullptr) return 0;
    preventSuspend();
    table->heapDump(name);
    allowSuspend();
    return 1;
}

void AG_ProgramStopped(int32_t flags, int64_t time) {
    ZVAPI_Event event = eventOf(ZVAPI_EVENT_PROGRAM_STOPPED);
    event.payload.programStopped.flags = flags;
    event.payload.programStopped.time = time;
    deliver(event);
}

void AG_ProgramStarted(int32_t flags, int64_t time) {
    ZVAPI_Event event = eventOf(ZVAPI_EVENT_PROGRAM_STARTED);
    event.payload.programStarted.flags = flags;
    event.payload.programStarted.time = time;
    deliver(event);
}

void AG_AddFilter(const char* first, const char* second) {
    ZVAPI_Event event = eventOf(ZVAPI_EVENT_ADD_FILTER);
    event.payload.addFilter.first = first;
    event.payload.addFilter.second = second;
    deliver(event);
}

void AG_ClearData(void) {
    ZVAPI_Event event = eventOf(ZVAPI_EVENT_CLEAR_DATA);
    deliver(event);
}

void AG_PrintCallTrace(void) {}

}  // extern "C"
