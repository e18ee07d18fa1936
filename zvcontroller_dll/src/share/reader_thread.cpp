// The reader thread "ZORVAK THREAD": one request id at a time, each handled before the next is read.
// It holds a permanent prevent mark, so suspensions neither wait for it nor stop it.
#include "reader_thread.h"

#include <stdio.h>
#include <stdlib.h>

#include "controller_locks.h"
#include "socket_channel.h"
#include "zvapi.h"
#include "zvcontroller.h"

extern "C" {
UT_ThreadId socketthrd = 0;
}

namespace {

bool readerRunning = false;   // atomic: set by the connecting thread, read by closers
bool closeRequested = false;  // atomic: a client closed the link on purpose

bool closeWasRequested() {
    return __atomic_load_n(&closeRequested, __ATOMIC_ACQUIRE);
}

// The viewer closed its window: free a thread parked in the exit breakpoint (it finishes the program's
// exit), close the link.
RequestLoopEnd windowClosed() {
    bool freed = ResumeThreadsOnExit() != 0;
    {
        NamedLockHold hold(UT_LOCK_SOCKET);
        CloseConnectionClient2Server();
    }
    return freed ? RequestLoopEnd::kParkedThreadFreed : RequestLoopEnd::kWindowClosed;
}

RequestLoopEnd linkEnded() {
    if (!closeWasRequested()) return RequestLoopEnd::kLinkLost;
    NamedLockHold hold(UT_LOCK_SOCKET);
    ClientSocket.Close();
    return RequestLoopEnd::kClosedByClient;
}

}  // namespace

void requestReaderClose() {
    __atomic_store_n(&closeRequested, true, __ATOMIC_RELEASE);
}

bool readerThreadRunning() {
    return __atomic_load_n(&readerRunning, __ATOMIC_ACQUIRE);
}

void markReaderThreadRunning(bool running) {
    __atomic_store_n(&readerRunning, running, __ATOMIC_RELEASE);
}

RequestLoopEnd serveRequests() {
    for (;;) {
        uint8_t id;
        if (!readMessageId(&id)) return linkEnded();
        if (id == CO_REQUEST_WINDOW_KILL) return windowClosed();
        dispatchRequest(id);
        if (channelInputFailed()) return linkEnded();
    }
}

extern "C" void Client(void*) {
    __atomic_store_n(&socketthrd, UT_CurrentThread(), __ATOMIC_RELEASE);
    AG_PreventThreadSuspend();
    RequestLoopEnd end = serveRequests();
    markReaderThreadRunning(false);
    if (end == RequestLoopEnd::kParkedThreadFreed || end == RequestLoopEnd::kClosedByClient) return;
    if (end == RequestLoopEnd::kLinkLost) fputs("Viewer connection lost, ending the program.\n", stderr);
    fflush(stderr);
    exit(255);
}
