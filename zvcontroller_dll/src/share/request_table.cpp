// The request ids and their handlers: the one place where an id meets its handler.
#include "reader_thread.h"
#include "zvcontroller.h"

// Turns one request byte into one handler call and returns when that handler is done.
// serveRequests calls it on the reader thread right after reading the id, so a slow handler holds
// back every later request. The handlers' results are dropped here; a read that failed inside one
// is noticed afterwards through channelInputFailed. The window kill id never arrives from
// serveRequests, which acts on it before dispatching.
void dispatchRequest(uint8_t id) {
    switch (id) {
        case CO_REQUEST_RESUME:
            ApplicationResumeReqHandler();
            break;
        case CO_REQUEST_RUN:
            ApplicationRunReqHandler();
            break;
        case CO_REQUEST_SUSPEND:
            // Zero keeps the reader from parking: a nonzero argument would suspend the calling
            // thread, here the reader itself, and no later resume request could be read.
            CO_ApplicationSuspendReqHandler(0);
            break;
        case CO_REQUEST_CLEAR_DATA:
            CO_ClearDataReqHandler();
            break;
        case CO_REQUEST_RUN_GC:
            GCRunReqHandler();
            break;
        case CO_REQUEST_INSTANCE_LIST:
            // The same handler serves CO_REQUEST_INSTANCE_LIST_ALL, told apart only by the
            // argument, 1 here and 0 there.
            InstanceListReqHandler(1);
            break;
        case CO_REQUEST_MEMORY:
            RealTimeMemoryReqHandler();
            break;
        case CO_REQUEST_PAUSE:
            CO_PauseDataReqHandler();
            break;
        case CO_REQUEST_RECORD:
            CO_RecordDataReqHandler();
            break;
        case CO_REQUEST_SNAPSHOT:
            CO_SnapshotReqHandler();
            break;
        case CO_REQUEST_EXIT:
            CO_ApplicationExitReqHandler();
            break;
        case CO_REQUEST_FILTER:
            FilterReqHandler();
            break;
        case CO_REQUEST_RECORD_HEAP:
            CO_RecordHeapDataReqHandler();
            break;
        case CO_REQUEST_PAUSE_HEAP:
            CO_PauseHeapDataReqHandler();
            break;
        case CO_REQUEST_CLEAR_HEAP:
            CO_ClearHeapDataReqHandler();
            break;
        case CO_REQUEST_HEAP_SNAPSHOT:
            CO_HeapSnapshotReqHandler();
            break;
        case CO_REQUEST_SET_CHECKPOINT:
            CO_HeapSetCheckpoint();
            break;
        case CO_REQUEST_CLEAR_CHECKPOINT:
            CO_HeapClearCheckpoint();
            break;
        case CO_REQUEST_INSTANCE_LIST_ALL:
            InstanceListReqHandler(0);
            break;
        case CO_REQUEST_MEMORY_RECYCLING:
            MemoryRecyclingReqHandler();
            break;
        case CO_REQUEST_RECORD_DEAD_OBJECTS:
            CO_RecordDeadObjectsReqHandler();
            break;
        case CO_REQUEST_PAUSE_DEAD_OBJECTS:
            CO_PauseDeadObjectsReqHandler();
            break;
        default:
            UnknownMessageHandler();
            break;
    }
}
