// The requests that turn into events for the clients, with their replies: instance lists, memory
// figures, heap recording and checkpoints, memory recycling, dead objects, filters. They run on the
// reader thread; each reply goes out whole under named lock 2.
#include <stdlib.h>

#include "replies.h"
#include "socket_channel.h"
#include "ut_timing.h"
#include "viewer_messages.h"
#include "vm_state.h"
#include "zvapi.h"

namespace {

// The filter texts' buffers, as the viewer's side has always sized them.
constexpr int32_t kFilterTextSize = CO_FILTER_TEXT_LIMIT + 1;
// A client's answer that asks for no instance-list reply.
void* const kNoReply = reinterpret_cast<void*>(intptr_t{-1});

int32_t deliver(int32_t id) {
    ZVAPI_Event event{};
    event.id = id;
    return AG_DispatchEvent(&event);
}

// The block a client answered with: {count, item 1 ... item count}; a negative count sends nothing of it.
void sendInstanceList(int32_t kind, const int32_t* block) {
    OutgoingMessage message;
    writeChar(CO_REPLY_INSTANCE_LIST);
    writeLong(kind);
    if (block == nullptr || block[0] < 0) {
        writeLong(0);
        writeLong(0);
        return;
    }
    for (int32_t i = 0; i <= block[0]; i++) writeLong(block[i]);
}

}  // namespace

extern "C" {

int32_t InstanceListReqHandler(int32_t kind) {
    if (!stateHas(CO_STATE_HEAP_RECORDING) || !notExiting()) return 0;
    int32_t requestKind = kind;
    ZVAPI_Event event{};
    event.id = ZVAPI_EVENT_INSTANCE_LIST;
    event.payload.instanceList.request = &requestKind;
    AG_DispatchEvent(&event);
    void* answer = event.payload.instanceList.request;
    if (answer == kNoReply) return 1;
    if (answer == &requestKind) answer = nullptr;  // a client that left the word alone has no list
    if (viewerConnected()) sendInstanceList(requestKind, static_cast<const int32_t*>(answer));
    free(answer);
    return 1;
}

int32_t RealTimeMemoryReqHandler(void) {
    ZVAPI_Interface* table = AG_GetZVAPIInterface();
    if (!notExiting() || table == nullptr || table->totalMemory == nullptr || table->freeMemory == nullptr)
        return 0;
    int64_t now = UT_GetTimeMillisec();
    int32_t total = table->totalMemory();
    int32_t freeBytes = table->freeMemory();
    OutgoingMessage message;
    writeChar(CO_REPLY_MEMORY);
    write_Int64(now);
    writeLong(total - freeBytes);
    writeLong(freeBytes);
    return 1;
}

int32_t CO_RecordHeapDataReqHandler(void) {
    if (!enabledAndNotExiting()) return 0;
    CO_SetStatus(CO_STATE_HEAP_RECORDING, 0);
    replyWhenConnected(CO_REPLY_HEAP_RECORDING);
    return 1;
}

int32_t CO_PauseHeapDataReqHandler(void) {
    if (!enabledAndNotExiting()) return 0;
    CO_SetStatus(0, CO_STATE_HEAP_RECORDING);
    replyWhenConnected(CO_REPLY_HEAP_PAUSED);
    return 1;
}

int32_t CO_ClearHeapDataReqHandler(void) {
    if (!notExiting()) return 0;
    deliver(ZVAPI_EVENT_CLEAR_HEAP_DATA);
    return 1;
}

int32_t CO_HeapSnapshotReqHandler(void) {
    AG_HeapSnapshot(nullptr);
    return 1;
}

int32_t CO_HeapSetCheckpoint(void) {
    if (!notExiting()) return 0;
    deliver(ZVAPI_EVENT_HEAP_SET_CHECKPOINT);
    replyWithTimeWhenConnected(CO_REPLY_CHECKPOINT_SET, UT_GetTimeMillisec());
    return 1;
}

int32_t CO_HeapClearCheckpoint(void) {
    if (!notExiting()) return 0;
    deliver(ZVAPI_EVENT_HEAP_CLEAR_CHECKPOINT);
    replyWhenConnected(CO_REPLY_CHECKPOINT_CLEARED);
    return 1;
}

int32_t MemoryRecyclingReqHandler(void) {
    uint8_t first, second;  // read in any case, so the stream stays in step
    if (!readChar(&first) || !readChar(&second) || !enabledAndNotExiting()) return 0;
    ZVAPI_Event event{};
    event.id = ZVAPI_EVENT_MEMORY_RECYCLING;
    event.payload.memoryRecycling.first = first;
    event.payload.memoryRecycling.second = second;
    AG_DispatchEvent(&event);
    return 1;
}

int32_t CO_RecordDeadObjectsReqHandler(void) {
    if (!enabledAndNotExiting()) return 0;
    deliver(ZVAPI_EVENT_RECORD_DEAD_OBJECTS);
    replyWhenConnected(CO_REPLY_DEAD_OBJECTS_ON);
    return 1;
}

int32_t CO_PauseDeadObjectsReqHandler(void) {
    if (!enabledAndNotExiting()) return 0;
    deliver(ZVAPI_EVENT_PAUSE_DEAD_OBJECTS);
    replyWhenConnected(CO_REPLY_DEAD_OBJECTS_OFF);
    return 1;
}

int32_t FilterReqHandler(void) {
    char first[kFilterTextSize], second[kFilterTextSize];
    // Both texts are read whatever the state, and a text too long for its buffer is read and dropped
    // with its request, so the next byte is a request id again.
    int32_t firstLength = readBoundedText(first, sizeof first);
    if (firstLength == -1) return 0;
    int32_t secondLength = readBoundedText(second, sizeof second);
    if (secondLength == -1 || firstLength == kTextTooLong || secondLength == kTextTooLong) return 0;
    if (!notExiting()) return 0;
    AG_AddFilter(first, second);
    return 1;
}

int32_t UnknownMessageHandler(void) {
    return 0;
}

}  // extern "C"
