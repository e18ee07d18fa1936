// CBlockingSocket over loopback: connecting with its dots, the readiness time-outs, end of stream,
// name resolution, and the unused datagram, bind, listen and accept operations.
#include "blocking_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "test_viewer.h"
#include "zv_test/child_process.h"

namespace {

using namespace std::chrono_literals;

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// The port is bound at once but listens only later, so its number is reserved while connections to
// it are still refused.
TEST(BlockingSocket, ConnectPrintsOneDotPerAttempt) {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the kernel pick a free port; getsockname then writes the chosen number into a,
    // which the child captures by value.
    sockaddr_in a = loopback(0);
    socklen_t length = sizeof a;
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&a), &length), 0);
    std::thread later([probe] {
        std::this_thread::sleep_for(1500ms);  // two refused attempts, then the port listens
        listen(probe, 1);
    });
    auto r = zv_test::runInChild(
        [a] {
            CBlockingSocket s = {0, 1};
            CHILD_CHECK(s.Connect(&a) == 1);
            return s.fd > 0 ? 0 : 1;
        },
        20);
    // The join must come before the close, or the helper could call listen on a closed descriptor.
    later.join();
    close(probe);
    zv_test::expectClean(r);
    // Refused attempts a second apart until the listen at 1.5 s, then the one that connects: the
    // child's start may shift the first attempt a little.
    EXPECT_TRUE(r.err == ".." || r.err == "...") << "one dot per attempt, got '" << r.err << "'";
}

TEST(BlockingSocket, TimeOutsHoldOnlyWhileNoTimeoutIsZero) {
    TestViewer viewer;
    // The flag starts at 0, so the limits passed to Receive and Send apply until it is set further
    // down.
    CBlockingSocket s = {0, 0};
    sockaddr_in a = loopback(viewer.port());
    ASSERT_EQ(s.Connect(&a), 1);
    ASSERT_TRUE(viewer.accept());
    char byte;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(s.Receive(&byte, 1, 1), CBlockingSocket::kTimedOut);
    // The bound leaves a tenth of a second of slack below the one-second wait.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);
    EXPECT_EQ(s.ReceiveWithin(&byte, 1, 0), CBlockingSocket::kTimedOut) << "ReceiveWithin always waits";
    EXPECT_EQ(s.Send("x", 1, 1), 1);
    viewer.send({'y'});
    EXPECT_EQ(s.Receive(&byte, 1, 1), 1);
    EXPECT_EQ(byte, 'y');
    std::vector<uint8_t> x;
    ASSERT_TRUE(viewer.readBytes(&x, 1));  // unread bytes would make the close a reset
    viewer.close();
    // With the flag set, the limit of 0 in the next call no longer counts: Receive waits for the
    // peer's close to arrive instead of timing out ahead of it.
    s.noTimeout = 1;
    EXPECT_EQ(s.Receive(&byte, 1, 0), 0) << "end of stream";
    EXPECT_EQ(s.Close(), 1);
    // Close puts fd back to 0, which stands for no descriptor, so a repeated Close has nothing to
    // do and Send fails at once.
    EXPECT_EQ(s.fd, 0);
    EXPECT_EQ(s.Close(), 1) << "closing nothing is not a failure";
    EXPECT_EQ(s.Send("x", 1, 1), -1) << "no descriptor";
}

TEST(BlockingSocket, WriteSendsEverythingAndFailsOnAClosedPeer) {
    TestViewer viewer;
    CBlockingSocket s = {0, 1};
    sockaddr_in a = loopback(viewer.port());
    ASSERT_EQ(s.Connect(&a), 1);
    ASSERT_TRUE(viewer.accept());
    // A megabyte is more than the kernel is likely to take in one go, so the reader has to drain
    // the stream while Write is still running.
    std::vector<char> big(1 << 20, 'q');
    std::thread reader([&] {
        std::vector<uint8_t> got;
        EXPECT_TRUE(viewer.readBytes(&got, big.size()));
        viewer.close();
    });
    EXPECT_EQ(s.Write(big.data(), static_cast<int>(big.size()), 10), static_cast<int>(big.size()));
    reader.join();
    int result = 0;
    // The first writes after the peer's close can still succeed, because the kernel accepts bytes
    // before the reset comes back. The loop therefore repeats until one fails, at most 100 times.
    for (int i = 0; i < 100 && result >= 0; i++) result = s.Write(big.data(), 4096, 10);
    EXPECT_EQ(result, -1) << "a reset peer fails the write (and raises no SIGPIPE)";
    s.Close();
}

TEST(BlockingSocket, ResolvesNamesToIPv4AddressesOrAllZero) {
    sockaddr_in local = CBlockingSocket::GetHostByName("localhost", 4444);
    EXPECT_EQ(local.sin_family, AF_INET);
    EXPECT_EQ(ntohs(local.sin_port), 4444);
    EXPECT_EQ(ntohl(local.sin_addr.s_addr), INADDR_LOOPBACK);
    sockaddr_in numeric = CBlockingSocket::GetHostByName("10.9.8.7", 1);
    // Each dotted part is one byte from the top down: 10, 9, 8, 7 become 0A, 09, 08, 07.
    EXPECT_EQ(ntohl(numeric.sin_addr.s_addr), 0x0A090807u);
    // The .invalid domain is reserved and never resolves. AF_INET is not 0, so a zero family is
    // enough to tell a failed lookup from an address.
    for (const char* bad : {"no-such-host.invalid", "", "1.2.3.4.5"}) {
        sockaddr_in none = CBlockingSocket::GetHostByName(bad, 4444);
        EXPECT_EQ(none.sin_family, 0) << bad;
        EXPECT_EQ(none.sin_port, 0) << bad;
    }
    // Cut to 16 bits, 70000 would become port 4464 (70000 - 65536), a wrong but plausible address;
    // the whole lookup is refused instead.
    EXPECT_EQ(CBlockingSocket::GetHostByName("localhost", 70000).sin_family, 0) << "a port beyond 16 bits";
    sockaddr_in back = loopback(1);
    char* name = CBlockingSocket::GetHostByAddr(&back);
    ASSERT_NE(name, nullptr);
    EXPECT_NE(std::string(name), "");
    // The name belongs to the caller, who releases it with free.
    free(name);
}

TEST(BlockingSocket, BindListenAcceptAndTheirAddresses) {
    CBlockingSocket server = {0, 1}, client = {0, 1}, accepted = {0, 1};
    ASSERT_EQ(server.Create(SOCK_STREAM), 1);
    sockaddr_in a = loopback(0);
    ASSERT_EQ(server.Bind(&a), 1);
    ASSERT_EQ(server.Listen(), 1);
    ASSERT_EQ(server.GetSockAddr(&a), 1);
    EXPECT_NE(a.sin_port, 0);
    // The kernel completes the connection from the listen queue, so a single thread can connect
    // first and accept afterwards without blocking itself.
    ASSERT_EQ(client.Connect(&a), 1);
    sockaddr_in peer{};
    ASSERT_EQ(server.Accept(accepted, &peer), 1);
    EXPECT_EQ(ntohl(peer.sin_addr.s_addr), INADDR_LOOPBACK);
    sockaddr_in seen{};
    ASSERT_EQ(client.GetPeerAddr(&seen), 1);
    EXPECT_EQ(seen.sin_port, a.sin_port);
    EXPECT_EQ(accepted.Write("hello", 5, 1), 5);
    char got[5];
    EXPECT_EQ(client.Receive(got, 5, 1), 5);
    EXPECT_EQ(std::string(got, 5), "hello");
    for (CBlockingSocket* s : {&server, &client, &accepted}) EXPECT_EQ(s->Close(), 1);
    EXPECT_EQ(server.GetSockAddr(&a), 0) << "no descriptor, no address";
}

TEST(BlockingSocket, DatagramsWaitWithTheirTimeOut) {
    CBlockingSocket one = {0, 1}, two = {0, 1};
    ASSERT_EQ(one.Create(SOCK_DGRAM), 1);
    ASSERT_EQ(two.Create(SOCK_DGRAM), 1);
    sockaddr_in a = loopback(0);
    // Only the receiver needs a bound port; the sender gets one from the kernel with its first
    // datagram.
    ASSERT_EQ(two.Bind(&a), 1);
    ASSERT_EQ(two.GetSockAddr(&a), 1);
    char buffer[16];
    sockaddr_in from{};
    // The limit holds here although noTimeout is 1, unlike in the stream Receive. Otherwise this
    // call would block for good, since nothing has been sent yet.
    EXPECT_EQ(two.ReceiveDatagram(buffer, sizeof buffer, &from, 0), -1) << "nothing yet: time-out";
    EXPECT_EQ(one.SendDatagram("ping", 4, &a, 1), 4);
    EXPECT_EQ(two.ReceiveDatagram(buffer, sizeof buffer, &from, 1), 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    EXPECT_EQ(from.sin_family, AF_INET);
    one.Close();
    two.Close();
}

}  // namespace
