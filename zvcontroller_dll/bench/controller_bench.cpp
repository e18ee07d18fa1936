// Figures of the viewer link, each against a floor measured in the same run (run by hand, never in CI):
// - CO_SendData throughput to a viewer on loopback, for 64-byte and 1 MiB messages, as a ratio to
//   plain send() of the same messages on a loopback TCP socket;
// - the round trip of one request and its reply through the reader thread, in microseconds, beside a
//   plain one-byte echo over loopback.
// The viewer side drains with large receives on a thread of its own. Each figure is the median of
// several runs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "agent_stand_in.h"
#include "test_viewer.h"
#include "zvcontroller.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Receives until total bytes have come; returns when they have.
void drain(int fd, size_t total) {
    std::vector<char> buffer(1 << 20);
    for (size_t got = 0; got < total;) {
        ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) return;
        got += static_cast<size_t>(n);
    }
}

// A connected loopback TCP pair: {sender, receiver}.
std::pair<int, int> loopbackPair() {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
    int sender = socket(AF_INET, SOCK_STREAM, 0);
    connect(sender, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int receiver = accept(listener, nullptr, nullptr);
    close(listener);
    return {sender, receiver};
}

void plainSend(int fd, const char* data, size_t size) {
    for (size_t done = 0; done < size;) {
        ssize_t n = send(fd, data + done, size - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Bytes per second of count messages of the given size through send.
template <typename Send>
double throughput(int receiver, size_t size, size_t count, Send sendOne) {
    std::vector<char> message(size, 'm');
    auto start = Clock::now();
    std::thread reader(drain, receiver, size * count);
    for (size_t i = 0; i < count; i++) sendOne(message.data(), size);
    reader.join();
    std::chrono::duration<double> took = Clock::now() - start;
    return static_cast<double>(size * count) / took.count();
}

void throughputFigures(TestViewer& viewer) {
    struct Size {
        size_t bytes, count;
    };
    printf("%-26s %14s %14s %8s\n", "CO_SendData throughput", "controller", "plain send", "ratio");
    for (Size s : {Size{64, 1000000}, Size{1 << 20, 256}}) {
        std::vector<double> controller, plain;
        for (int run = 0; run < kRuns; run++) {
            controller.push_back(
                throughput(viewer.linkDescriptor(), s.bytes, s.count,
                           [](const char* d, size_t n) { CO_SendData(d, static_cast<int32_t>(n)); }));
            std::pair<int, int> pair = loopbackPair();
            plain.push_back(throughput(pair.second, s.bytes, s.count,
                                       [&pair](const char* d, size_t n) { plainSend(pair.first, d, n); }));
            close(pair.first);
            close(pair.second);
        }
        double c = median(controller), p = median(plain);
        printf("%-26s %11.1f MB/s %11.1f MB/s %7.2fx\n",
               s.bytes == 64 ? "  64-byte messages" : "  1 MiB messages", c / 1e6, p / 1e6, c / p);
    }
}

// Microseconds per round trip: the median and the 99th percentile of rounds.
std::pair<double, double> roundTrips(int rounds, const std::function<void()>& once) {
    std::vector<double> us;
    for (int i = 0; i < rounds; i++) {
        auto start = Clock::now();
        once();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[us.size() * 99 / 100]};
}

void latencyFigures(TestViewer& viewer) {
    constexpr int kRounds = 20000;
    ViewerMessage reply;
    // Request 46 (heap recording on) has a one-byte reply and no event for the clients.
    auto request = roundTrips(kRounds, [&] {
        viewer.sendRequest(CO_REQUEST_RECORD_HEAP);
        viewer.next(&reply);
    });
    std::pair<int, int> pair = loopbackPair();
    std::thread echo([&] {
        char byte;
        while (recv(pair.second, &byte, 1, 0) == 1 && byte != 0) send(pair.second, &byte, 1, 0);
    });
    auto plain = roundTrips(kRounds, [&] {
        char byte = 1;
        send(pair.first, &byte, 1, 0);
        recv(pair.first, &byte, 1, 0);
    });
    char end = 0;
    send(pair.first, &end, 1, 0);
    echo.join();
    close(pair.first);
    close(pair.second);
    printf("%-26s %14s %14s\n", "round trip (us)", "median", "99th pct");
    printf("%-26s %14.1f %14.1f\n", "  request 46 -> reply 65", request.first, request.second);
    printf("%-26s %14.1f %14.1f\n", "  plain 1-byte echo", plain.first, plain.second);
}

}  // namespace

int main() {
    TestViewer viewer;
    stand_in::startAgent(viewer.socketOption(), "profile");
    std::thread handshake([&] { viewer.connect(); });
    if (CO_ConnectToViewer() != 1) return 1;
    handshake.join();
    if (viewer.until(CO_REPLY_RUNNING).empty()) return 1;
    latencyFigures(viewer);
    throughputFigures(viewer);
    CO_CloseConnectionToViewer();  // the reader ends quietly instead of taking the process down
    return 0;
}
