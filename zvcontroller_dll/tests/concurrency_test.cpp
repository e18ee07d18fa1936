// Under TSan: the reader thread handles a stream of requests (replies, breakpoints, suspend and
// resume) while client threads send their own data with CO_SendData, small messages and ones longer
// than the channel's buffer. The test viewer parses everything strictly by its framing, so one
// interleaved message breaks the parse; every client message must arrive whole and in its thread's
// order, and every request its one reply. The program then ends through the exit breakpoint, parked
// until the viewer closes its window. One process, one link: no child process here.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "agent_stand_in.h"
#include "test_viewer.h"
#include "zvcontroller.h"

namespace {

constexpr int kClients = 4;
constexpr int kMessagesEach = 150;
constexpr int kRequestRounds = 40;

// A client message: thread, sequence, then a pattern both ends can compute. Every 25th is longer than
// the channel's buffer, so it goes straight to the socket.
std::vector<uint8_t> clientPayload(int thread, int sequence) {
    size_t size = sequence % 25 == 0 ? 6000 : 8 + static_cast<size_t>((sequence * 37 + thread * 11) % 300);
    std::vector<uint8_t> payload(size);
    payload[0] = static_cast<uint8_t>(thread);
    payload[1] = static_cast<uint8_t>(sequence >> 8);
    payload[2] = static_cast<uint8_t>(sequence);
    for (size_t i = 3; i < size; i++) payload[i] = static_cast<uint8_t>(thread * 31 + sequence * 7 + i);
    return payload;
}

void sendClientMessages(int thread) {
    for (int sequence = 0; sequence < kMessagesEach; sequence++) {
        std::vector<uint8_t> payload = clientPayload(thread, sequence);
        std::vector<uint8_t> message = {kClientDataId, 0, static_cast<uint8_t>(payload.size() >> 16),
                                        static_cast<uint8_t>(payload.size() >> 8),
                                        static_cast<uint8_t>(payload.size())};
        message.insert(message.end(), payload.begin(), payload.end());
        EXPECT_EQ(CO_SendData(message.data(), static_cast<int32_t>(message.size())), 1);
    }
}

// Each round's requests and the one reply each must get.
const std::vector<std::pair<uint8_t, int>> kRound = {
    {CO_REQUEST_SET_CHECKPOINT, CO_REPLY_CHECKPOINT_SET},
    {CO_REQUEST_RECORD_HEAP, CO_REPLY_HEAP_RECORDING},
    {CO_REQUEST_MEMORY, CO_REPLY_MEMORY},
    {CO_REQUEST_SUSPEND, CO_REPLY_SUSPENDED},
    {CO_REQUEST_RESUME, CO_REPLY_RUNNING},
    {CO_REQUEST_PAUSE, CO_REPLY_PAUSED},
    {CO_REQUEST_RECORD, CO_REPLY_RECORDING},
    {CO_REQUEST_PAUSE_HEAP, CO_REPLY_HEAP_PAUSED},
    {CO_REQUEST_SNAPSHOT, -1},
    {CO_REQUEST_RECORD_DEAD_OBJECTS, CO_REPLY_DEAD_OBJECTS_ON},
    {CO_REQUEST_CLEAR_CHECKPOINT, CO_REPLY_CHECKPOINT_CLEARED},
};

struct ViewerTally {
    std::atomic<bool> fenceSeen{false};  // the reply to the request sent after all others
    std::map<int, int> replies;
    int nextSequence[kClients] = {};
    int badClientMessages = 0;
    bool parsedToTheEnd = false;
    std::string failure;
};

// Reads until the exit breakpoint's message 50, checking each client message against its pattern.
void readEverything(TestViewer& viewer, ViewerTally& tally) {
    ViewerMessage m;
    while (viewer.next(&m, 20000)) {
        if (m.id != kClientDataId) {
            tally.replies[m.id]++;
            if (m.id == CO_REPLY_DEAD_OBJECTS_OFF) tally.fenceSeen = true;
            if (m.id == CO_REPLY_EXIT_DONE) {
                tally.parsedToTheEnd = true;
                return;
            }
            continue;
        }
        int thread = m.payload.size() >= 3 ? m.payload[0] : -1;
        int sequence = thread >= 0 ? (m.payload[1] << 8 | m.payload[2]) : -1;
        if (thread < 0 || thread >= kClients || sequence != tally.nextSequence[thread] ||
            m.payload != clientPayload(thread, sequence)) {
            tally.badClientMessages++;
            tally.failure = "client message " + std::to_string(thread) + "/" + std::to_string(sequence);
            return;
        }
        tally.nextSequence[thread]++;
    }
    tally.failure = "the stream broke off or could not be parsed";
}

TEST(Concurrency, RequestsAndClientDataNeverInterleaveOnTheWire) {
    TestViewer viewer;
    stand_in::startAgent(viewer.socketOption(), "profile");
    std::atomic<bool> negotiated{false};
    std::thread handshake([&] { negotiated = viewer.connect(); });
    ASSERT_EQ(CO_ConnectToViewer(), 1);
    handshake.join();
    ASSERT_TRUE(negotiated);

    ViewerTally tally;
    std::thread reading([&] { readEverything(viewer, tally); });
    std::thread requests([&] {  // only sends: it never touches what the reading thread parses
        for (int round = 0; round < kRequestRounds; round++) {
            for (const auto& request : kRound) viewer.sendRequest(request.first);
        }
        viewer.sendRequest(CO_REQUEST_PAUSE_DEAD_OBJECTS);  // the fence
    });
    std::vector<std::thread> clients;
    for (int t = 0; t < kClients; t++) clients.emplace_back(sendClientMessages, t);
    for (std::thread& c : clients) c.join();
    requests.join();
    // Requests after the exit breakpoint has begun are ignored: it begins once the fence was answered.
    for (int i = 0; i < 20000 && !tally.fenceSeen; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(tally.fenceSeen);

    std::thread closer([&] {  // closes the window once the exit breakpoint's data is complete
        reading.join();
        viewer.sendRequest(CO_REQUEST_WINDOW_KILL);
        viewer.waitClosed();
    });
    CO_ProgramExitBreakpoint(1);  // parks this thread until the window kill
    closer.join();

    EXPECT_TRUE(tally.parsedToTheEnd) << tally.failure;
    EXPECT_EQ(tally.badClientMessages, 0) << tally.failure;
    for (int t = 0; t < kClients; t++) EXPECT_EQ(tally.nextSequence[t], kMessagesEach) << "thread " << t;
    for (const auto& request : kRound) {
        if (request.second < 0) continue;
        int once = request.second == CO_REPLY_RUNNING ? 1 : 0;  // 34 also follows 33 at the start
        EXPECT_EQ(tally.replies[request.second], kRequestRounds + once) << "reply " << request.second;
    }
    EXPECT_EQ(tally.replies[CO_REPLY_CONNECTED], 1);
    EXPECT_EQ(tally.replies[CO_REPLY_EXIT_BEGUN], 1);
}

}  // namespace
