// CBlockingSocket: one IPv4 socket descriptor over the Berkeley socket calls, with an optional
// readiness wait (in whole seconds; a negative time-out waits without limit) before each send and
// receive. It owns its descriptor. Not locked: one thread may send while another receives, but
// creating, connecting and closing must not overlap any other use. Interrupted calls are retried, and a
// send to a closed peer fails instead of raising SIGPIPE.
#ifndef ZV_BLOCKING_SOCKET_H
#define ZV_BLOCKING_SOCKET_H

#ifndef __cplusplus
#error "blocking_socket.h is the C++ interface of the controller's socket"
#endif

#include <netinet/in.h>
#include <stdint.h>

#include "zvcontroller_export.h"

class ZVCONTROLLER_EXPORT CBlockingSocket {
  public:
    enum { kTimedOut = -2 };

    int32_t fd;         // the descriptor; 0 means none
    int32_t noTimeout;  // 1: block without time-out; 0: each Send and Receive first waits for readiness

    int Create(int type);  // new AF_INET socket of the type; 1, or 0
    int Bind(const sockaddr_in* address);
    int Listen();  // backlog 1
    int Accept(CBlockingSocket& accepted, sockaddr_in* peer);
    // Closes any open descriptor, then tries a new stream socket every second, one dot on standard
    // error per attempt, until one connects. Always 1.
    int Connect(const sockaddr_in* address);
    int Close();  // 1 with fd 0 (also when none was open); 0 when closing fails, fd kept
    int Cleanup();
    // Ends both directions but keeps the descriptor, so a thread blocked in Receive wakes with the end
    // of the stream and the descriptor's number cannot be reused under it. 1 / 0.
    int Shutdown();

    // One send (or receive) after the readiness wait: bytes moved (0 at end of stream for Receive),
    // kTimedOut, or -1 on error.
    int Send(const void* data, int length, int timeout);
    int Receive(void* buffer, int length, int timeout);
    // As Receive, but always waits for readiness with the time-out, whatever noTimeout says.
    int ReceiveWithin(void* buffer, int length, int timeout);
    // Send until every byte is out: length, or -1 as soon as a Send fails.
    int Write(const void* data, int length, int timeout);
    // Always wait (with the time-out) first: bytes moved, or -1 on time-out or error.
    int SendDatagram(const void* data, int length, const sockaddr_in* address, int timeout);
    int ReceiveDatagram(void* buffer, int length, sockaddr_in* sender, int timeout);
    int GetSockAddr(sockaddr_in* address);
    int GetPeerAddr(sockaddr_in* address);

    // The first IPv4 address of the name with the port (host order in, network order out); all zero
    // (family 0, port 0) when the name cannot be resolved.
    static sockaddr_in GetHostByName(const char* name, int port);
    // The host's name as a new heap text the caller frees, or null.
    static char* GetHostByAddr(const sockaddr_in* address);
};

#endif
