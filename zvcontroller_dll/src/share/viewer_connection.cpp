// Opening the viewer link and negotiating it, the first messages, starting the reader thread, and
// closing the link. Connecting runs on the client thread that calls CO_ConnectToViewer, before the
// reader thread exists.
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>

#include "reader_thread.h"
#include "replies.h"
#include "socket_channel.h"
#include "viewer_address.h"
#include "vm_state.h"
#include "zvapi.h"

namespace {

constexpr int kNegotiationTimeout = 5;
char kReaderThreadName[] = "ZORVAK THREAD";
constexpr int32_t kReaderThreadPriority = 10;

ViewerAddress viewer;  // the address of the current link; written before the reader thread starts

bool sendNegotiation(const uint8_t* bytes, int length) {
    for (int done = 0; done < length;) {
        int sent = ClientSocket.Send(bytes + done, length - done, kNegotiationTimeout);
        if (sent <= 0) {
            fputs(sent == CBlockingSocket::kTimedOut || sent == 0
                      ? "Send time out while negotiating connection.\n"
                      : "Error negotiating connection.\n",
                  stderr);
            return false;
        }
        done += sent;
    }
    return true;
}

// One answer byte; a zero answer refuses with its message.
bool viewerAccepts(const char* refusal) {
    uint8_t answer = 0;
    int got = ClientSocket.Receive(&answer, 1, kNegotiationTimeout);
    if (got != 1) {
        fputs(got < 0 && got != CBlockingSocket::kTimedOut
                  ? "Error negotiating connection.\n"
                  : "Receive time out while negotiating connection.\n",
              stderr);
        return false;
    }
    if (answer == 0) {
        fputs(refusal, stderr);
        return false;
    }
    return true;
}

bool negotiationSteps() {
    const uint8_t magic[] = {CO_MAGIC_0, CO_MAGIC_1, CO_MAGIC_2, CO_MAGIC_3};
    const uint8_t version[] = {CO_VERSION_MAJOR, CO_VERSION_MINOR};
    const uint8_t selector[] = {static_cast<uint8_t>(AG_GetZorvakFunction())};
    return sendNegotiation(magic, sizeof magic) && viewerAccepts("Viewer refused magic number.\n") &&
           viewerAccepts("Viewer connection already in use.\n") && sendNegotiation(version, sizeof version) &&
           viewerAccepts("Incorrect viewer version number.\n") &&
           sendNegotiation(selector, sizeof selector) && viewerAccepts("Incorrect viewer type.\n");
}

// Time-outs hold for the negotiation only; all later traffic blocks.
bool NegotiateConnection() {
    ClientSocket.noTimeout = 0;
    bool accepted = negotiationSteps();
    ClientSocket.noTimeout = 1;
    return accepted;
}

bool startReaderThread() {
    ZVAPI_Interface* table = AG_GetZVAPIInterface();
    if (table == nullptr || table->createSystemThread == nullptr) return false;
    markReaderThreadRunning(true);
    // The slot answers as the VM's thread creation does: 0 for a started thread.
    if (table->createSystemThread(kReaderThreadName, kReaderThreadPriority, Client) == 0) return true;
    markReaderThreadRunning(false);
    return false;
}

}  // namespace

extern "C" {

int32_t OpenConnectionClient2Server(const char* host, int32_t port) {
    if (host == nullptr || !ClientSocket.Create(SOCK_STREAM)) return 0;
    fprintf(stderr, "Attempting to connect to host '%s', port %d...", host, port);
    fflush(stderr);
    ServerAddress = CBlockingSocket::GetHostByName(host, port);
    if (ServerAddress.sin_family == 0) {
        fputs("Unknown host\n", stderr);
        ClientSocket.Close();
        return 0;
    }
    resetChannel();
    int connected = ClientSocket.Connect(&ServerAddress);
    fprintf(stderr, "%s\n", connected ? "connected" : "failed");
    fflush(stderr);
    if (!NegotiateConnection()) {
        fflush(stderr);
        exit(1);
    }
    return 1;
}

int32_t CloseConnectionClient2Server(void) {
    FlushSocketOutput();
    return ClientSocket.Close();
}

int32_t InitializeHandlers(void) {
    CO_SetStatus(CO_STATE_HANDLERS_READY | CO_STATE_CONNECTED, 0);
    ZVAPI_Event connected{};
    connected.id = ZVAPI_EVENT_VIEWER_CONNECTED;
    AG_DispatchEvent(&connected);
    sendMessage(CO_REPLY_CONNECTED);
    sendMessage(CO_REPLY_RUNNING);
    return 1;
}

int32_t CO_ConnectToViewer(void) {
    CO_SetStatus(CO_STATE_STARTED | CO_STATE_REQUESTS_ENABLED, 0);
    const char* option = AG_GetSocketValue();
    ViewerAddress address = parseViewerAddress(option);
    if (address.kind == ViewerAddress::kNoViewer) return 1;
    if (address.kind == ViewerAddress::kInvalid) {
        fprintf(stderr, "Invalid viewer address '%s'\n", option);
        return 0;
    }
    if (viewerConnected()) return 1;  // one viewer link per process
    viewer = address;
    if (!OpenConnectionClient2Server(viewer.host, viewer.port)) return 0;
    InitializeHandlers();
    if (startReaderThread()) return 1;
    fputs("Could not start the viewer's reader thread\n", stderr);
    CO_CloseConnectionToViewer();
    return 0;
}

int32_t CO_CloseConnectionToViewer(void) {
    NamedLockHold hold(UT_LOCK_SOCKET);
    FlushSocketOutput();
    // The reader may be blocked in a receive on the descriptor: it is woken and closes it itself, so
    // that the number is never reused under its receive.
    if (readerThreadRunning() && !pthread_equal(UT_CurrentThread(), socketthrd)) {
        requestReaderClose();
        return ClientSocket.Shutdown();
    }
    return ClientSocket.Close();
}

}  // extern "C"
