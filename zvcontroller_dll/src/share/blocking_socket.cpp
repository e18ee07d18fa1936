/*
 * Wraps one IPv4 socket descriptor, for connecting, listening, byte streams and datagrams. A zero
 * fd means that no socket is held, so Create, Connect and Accept move a descriptor that lands on 0
 * before storing it. Timed transfers first wait in awaitReady, then make one system call that is
 * repeated when a signal interrupts it; a non-zero noTimeout makes Send and Receive skip the wait.
 * A server calls Create, Bind, Listen and Accept in that order, while a client needs only Connect,
 * which makes its own socket. No locking is done here, so threads sharing an object must
 * coordinate themselves.
 */
#include "blocking_socket.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

// 1 ready, 0 time-out, -1 error; a negative time-out waits without limit. poll rather than select: a
// JVM process easily holds more than FD_SETSIZE descriptors. An interrupted wait goes on with the time
// that is left.
int awaitReady(int fd, short events, int timeoutSeconds) {
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const long limitMs = timeoutSeconds * 1000L;
    for (;;) {
        long leftMs = -1;
        if (timeoutSeconds >= 0) {
            struct timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            // The nanosecond difference may be negative and corrects the whole seconds: from 10.9
            // s to 12.1 s gives 2000 - 800 = 1200 ms.
            long elapsedMs = (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L;
            // With a 5 second limit and 1200 ms gone, 3800 ms remain. Once the limit has passed, 0
            // makes poll check once without waiting.
            leftMs = limitMs > elapsedMs ? limitMs - elapsedMs : 0;
        }
        struct pollfd p = {fd, events, 0};
        int n = poll(&p, 1, static_cast<int>(leftMs));
        if (n > 0) return 1;  // readiness, or an error or hang-up that the call itself will report
        if (n == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

// Descriptor 0 means "none" in the object, so a socket that lands on 0 (standard input closed) moves.
int socketAboveZero(int type) {
    int fd = socket(AF_INET, type, 0);
    if (fd != 0) return fd;
    // The duplicate takes the lowest free descriptor from 1 up. If that fails, the caller gets -1,
    // just as when socket fails.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
    close(fd);
    return moved;
}

int closeDescriptor(int fd) {
    // After an interrupted close the descriptor is gone on Linux; retrying could close another one.
    return close(fd) == 0 || errno == EINTR;
}

}  // namespace

int CBlockingSocket::Create(int type) {
    // The result is tested before it is stored, so a failure leaves fd as it was.
    int made = socketAboveZero(type);
    if (made < 0) return 0;
    fd = made;
    return 1;
}

int CBlockingSocket::Bind(const sockaddr_in* address) {
    if (fd == 0 || address == nullptr) return 0;
    return bind(fd, reinterpret_cast<const sockaddr*>(address), sizeof *address) == 0;
}

int CBlockingSocket::Listen() {
    if (fd == 0) return 0;
    return listen(fd, 1) == 0;
}

// Waits for a connection without a time-out. Both accepted and peer are written only on success.
int CBlockingSocket::Accept(CBlockingSocket& accepted, sockaddr_in* peer) {
    if (fd == 0) return 0;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    int got;
    do {
        got = accept(fd, reinterpret_cast<sockaddr*>(&from), &length);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return 0;
    if (got == 0) {  // keep 0 meaning "none"
        got = fcntl(0, F_DUPFD_CLOEXEC, 1);
        close(0);
        if (got < 0) return 0;
    }
    accepted.fd = got;
    if (peer != nullptr) *peer = from;
    return 1;
}

// Returns only once connected: every failure leads to another attempt, so the calling thread can
// stay here indefinitely.
int CBlockingSocket::Connect(const sockaddr_in* address) {
    Close();
    for (;;) {
        // Each attempt gets a new socket, because the state of one whose connect failed is not
        // portable to reuse.
        int attempt = socketAboveZero(SOCK_STREAM);
        int connected = -1;
        if (attempt >= 0) {
            do {
                connected = connect(attempt, reinterpret_cast<const sockaddr*>(address), sizeof *address);
            } while (connected < 0 && errno == EINTR);
        }
        // One dot per attempt, the successful one included: three failures and a success print
        // four dots.
        fputc('.', stderr);
        fflush(stderr);
        if (connected == 0) {
            fd = attempt;
            return 1;
        }
        if (attempt >= 0) close(attempt);
        sleep(1);
    }
}

int CBlockingSocket::Close() {
    if (fd == 0) return 1;
    if (!closeDescriptor(fd)) return 0;
    fd = 0;
    return 1;
}

int CBlockingSocket::Cleanup() {
    return Close();
}

// Ends both directions but keeps the descriptor, so Close is still needed to release it.
int CBlockingSocket::Shutdown() {
    if (fd == 0) return 0;
    return shutdown(fd, SHUT_RDWR) == 0;
}

// May accept fewer bytes than asked; Write is the call that loops until all are sent.
int CBlockingSocket::Send(const void* data, int length, int timeout) {
    if (fd == 0 || length < 0) return -1;
    if (noTimeout == 0) {
        int ready = awaitReady(fd, POLLOUT, timeout);
        if (ready <= 0) return ready == 0 ? kTimedOut : -1;
    }
    ssize_t sent;
    do {
        // Without MSG_NOSIGNAL, sending to a closed connection would raise SIGPIPE, which by
        // default ends the process; now it is an ordinary -1.
        sent = send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return static_cast<int>(sent);
}

int CBlockingSocket::Receive(void* buffer, int length, int timeout) {
    if (noTimeout != 0) {
        if (fd == 0 || length < 0) return -1;
        ssize_t got;
        do {
            got = recv(fd, buffer, static_cast<size_t>(length), 0);
        } while (got < 0 && errno == EINTR);
        return static_cast<int>(got);
    }
    return ReceiveWithin(buffer, length, timeout);
}

// Waits with the time-out whatever noTimeout says. A result of 0 for a non-zero length means that
// the peer has ended the stream.
int CBlockingSocket::ReceiveWithin(void* buffer, int length, int timeout) {
    if (fd == 0 || length < 0) return -1;
    int ready = awaitReady(fd, POLLIN, timeout);
    if (ready <= 0) return ready == 0 ? kTimedOut : -1;
    ssize_t got;
    do {
        got = recv(fd, buffer, static_cast<size_t>(length), 0);
    } while (got < 0 && errno == EINTR);
    return static_cast<int>(got);
}

// The time-out limits each Send, not the whole transfer. If 3000 of 4095 bytes go first, the next
// Send starts at offset 3000 with 1095 left.
int CBlockingSocket::Write(const void* data, int length, int timeout) {
    const char* bytes = static_cast<const char*>(data);
    int done = 0;
    while (done < length) {
        int sent = Send(bytes + done, length - done, timeout);
        // Earlier rounds may already have sent part of the data, so -1 does not mean that nothing
        // went out.
        if (sent <= 0) return -1;
        done += sent;
    }
    return length;
}

int CBlockingSocket::SendDatagram(const void* data, int length, const sockaddr_in* address, int timeout) {
    if (fd == 0 || length < 0 || address == nullptr) return -1;
    if (awaitReady(fd, POLLOUT, timeout) <= 0) return -1;
    ssize_t sent;
    do {
        sent = sendto(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                      reinterpret_cast<const sockaddr*>(address), sizeof *address);
    } while (sent < 0 && errno == EINTR);
    return static_cast<int>(sent);
}

// A datagram longer than the buffer is cut to length and its remainder is lost. A time-out gives
// -1, not kTimedOut.
int CBlockingSocket::ReceiveDatagram(void* buffer, int length, sockaddr_in* sender, int timeout) {
    if (fd == 0 || length < 0) return -1;
    if (awaitReady(fd, POLLIN, timeout) <= 0) return -1;
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    ssize_t got;
    do {
        got = recvfrom(fd, buffer, static_cast<size_t>(length), 0, reinterpret_cast<sockaddr*>(&from),
                       &fromLength);
    } while (got < 0 && errno == EINTR);
    if (got >= 0 && sender != nullptr) *sender = from;
    return static_cast<int>(got);
}

// After binding to port 0, this reveals the port the system chose.
int CBlockingSocket::GetSockAddr(sockaddr_in* address) {
    if (fd == 0 || address == nullptr) return 0;
    socklen_t length = sizeof *address;
    return getsockname(fd, reinterpret_cast<sockaddr*>(address), &length) == 0;
}

int CBlockingSocket::GetPeerAddr(sockaddr_in* address) {
    if (fd == 0 || address == nullptr) return 0;
    socklen_t length = sizeof *address;
    return getpeername(fd, reinterpret_cast<sockaddr*>(address), &length) == 0;
}

// Failure is an all-zero address, recognisable by a sin_family other than AF_INET. Otherwise the
// first usable IPv4 result is taken.
sockaddr_in CBlockingSocket::GetHostByName(const char* name, int port) {
    sockaddr_in address{};
    // The range check must precede the 16-bit cast, which would turn 65536 into port 0.
    if (name == nullptr || port < 0 || port > 65535) return address;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return address;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in)) continue;
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr;
        break;
    }
    freeaddrinfo(found);
    return address;
}

char* CBlockingSocket::GetHostByAddr(const sockaddr_in* address) {
    if (address == nullptr) return nullptr;
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes an address without a name fail instead of yielding its numeric form.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(address), sizeof *address, host, sizeof host, nullptr,
                    0, NI_NAMEREQD) != 0)
        return nullptr;
    // The copy outlives the local buffer and belongs to the caller, who releases it with free.
    return strdup(host);
}
