// The reader thread's loop, apart from the process ending it leads to, so that it can also run over
// bytes that do not come from a real viewer. Runs on one thread at a time.
#ifndef ZV_READER_THREAD_H
#define ZV_READER_THREAD_H

#include <stdint.h>

enum class RequestLoopEnd {
    kLinkLost,           // a read failed: the process ends with status 255
    kWindowClosed,       // request 24 with no thread parked: the process ends with status 255
    kParkedThreadFreed,  // request 24 resumed the thread parked in the exit breakpoint: the reader ends
    kClosedByClient      // a client closed the connection: the reader ends
};

// Reads and handles requests until the link ends.
RequestLoopEnd serveRequests();

// Runs the handler of one request id (after the id has been read); unknown ids are ignored.
void dispatchRequest(uint8_t id);

// Set by CO_CloseConnectionToViewer from another thread; the reader then closes the descriptor.
void requestReaderClose();
bool readerThreadRunning();
void markReaderThreadRunning(bool running);

#endif
