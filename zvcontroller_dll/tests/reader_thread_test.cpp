// The reader thread: requests framed by their ids whatever the segments they arrive in, and how the
// thread and the process end: a lost or broken link, a viewer that stops in the middle of a message,
// the window closed with nothing parked, and a client closing the link. Each case runs the controller
// in a child process against the test viewer.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "agent_stand_in.h"
#include "scenario.h"
#include "zvcontroller.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using Ids = std::vector<int>;

const char* const kLost = "Viewer connection lost, ending the program.\n";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ReaderThread, TwoMessagesInOneSegmentAndOneMessageInManyBothParse) {
    std::vector<ViewerMessage> together, pieces;
    ScenarioResult r = runConnected({}, [&](TestViewer& v) {
        Bytes both = {CO_REQUEST_RECORD_HEAP, CO_REQUEST_SET_CHECKPOINT, CO_REQUEST_MEMORY};
        v.send(both);  // one send, one segment
        together = v.until(CO_REPLY_MEMORY);
        Bytes filter = {CO_REQUEST_FILTER, 0, 4, 'j', 'a', 'v', 'a', 0, 3, 's', 'u', 'n'};
        for (uint8_t b : filter) {  // one byte per segment
            v.send({b});
            std::this_thread::sleep_for(5ms);
        }
        for (uint8_t b : Bytes{CO_REQUEST_MEMORY_RECYCLING, 9, 8, CO_REQUEST_MEMORY}) {
            v.send({b});
            std::this_thread::sleep_for(20ms);
        }
        pieces = v.until(CO_REPLY_MEMORY);
        v.send(stand_in::commandRequest("end"));
        return true;
    });
    zv_test::expectClean(r.child);
    EXPECT_EQ(idsOf(together), (Ids{CO_REPLY_HEAP_RECORDING, CO_REPLY_CHECKPOINT_SET, CO_REPLY_MEMORY}))
        << describe(together);
    EXPECT_EQ(idsOf(pieces), Ids{CO_REPLY_MEMORY});
    EXPECT_GE(r.find("event|23|java|sun"), 0) << r.logText();
    EXPECT_GE(r.find("event|34|9|8"), 0) << r.logText();
}

TEST(ReaderThread, ALostViewerEndsTheProcessWith255) {
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "closed");
        ScenarioResult r = runConnected({}, [&](TestViewer& v) {
            reset ? v.reset() : v.close();
            return true;
        });
        EXPECT_TRUE(r.child.exited && r.child.status == 255) << r.child.describe();
        EXPECT_TRUE(contains(r.child.err, kLost)) << r.child.err;
    }
}

TEST(ReaderThread, TheWindowClosedWithNothingParkedEndsTheProcessWith255) {
    ScenarioResult r = runConnected({}, [&](TestViewer& v) {
        v.sendRequest(CO_REQUEST_WINDOW_KILL);
        return v.waitClosed();
    });
    EXPECT_TRUE(r.viewerDone) << "the controller closed the link";
    EXPECT_TRUE(r.child.exited && r.child.status == 255) << r.child.describe();
    EXPECT_FALSE(contains(r.child.err, kLost)) << "a closed window is no lost link";
}

TEST(ReaderThread, AClientClosingTheLinkEndsOnlyTheReader) {
    ScenarioResult r = runConnected({}, [&](TestViewer& v) {
        v.send(stand_in::commandRequest("close"));
        return v.waitClosed();
    });
    EXPECT_TRUE(r.viewerDone);
    zv_test::expectClean(r.child);  // the program went on to its own end
    EXPECT_GE(r.find("cmd|close|1"), 0) << r.logText();
    EXPECT_FALSE(contains(r.child.err, kLost)) << r.child.err;
}

// While the reader waits for the rest of a message, a client thread runs a breakpoint and sends data:
// the reader holds none of the locks they need. The link counts as lost at the read time-out.
void clientWorkDuringTheStall() {
    std::thread([] {
        while (CO_CheckState(CO_STATE_CONNECTED) == 0) std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(1500ms);
        int32_t started = CO_startBreakpoint(0);
        int32_t done = CO_doneBreakpoint(0);
        CO_SetStatus(CO_STATE_HEAP_RECORDING, 0);
        std::string line = "free|" + std::to_string(started) + "," + std::to_string(done);
        Bytes message = {kClientDataId, 0, 0, 0, static_cast<uint8_t>(line.size())};
        message.insert(message.end(), line.begin(), line.end());
        CO_SendData(message.data(), static_cast<int32_t>(message.size()));
    }).detach();
}

TEST(ReaderThread, AViewerStoppingInsideAMessageIsALostLinkAndHoldsNoLock) {
    std::vector<ViewerMessage> during;
    std::chrono::steady_clock::duration stalled{};
    ScenarioSetup setup;
    setup.beforeConnect = clientWorkDuringTheStall;
    ScenarioResult r = runConnected(setup, [&](TestViewer& v) {
        v.send({CO_REQUEST_FILTER, 0, 5, 'a', 'b'});  // three text bytes short
        auto start = std::chrono::steady_clock::now();
        during = v.until(kClientDataId, 5000);
        bool closed = v.waitClosed(15000);
        stalled = std::chrono::steady_clock::now() - start;
        return closed;
    });
    EXPECT_TRUE(r.viewerDone);
    EXPECT_TRUE(r.child.exited && r.child.status == 255) << r.child.describe();
    EXPECT_TRUE(contains(r.child.err, kLost)) << r.child.err;
    ASSERT_EQ(during.size(), 1u) << "the client's data went out during the stall";
    EXPECT_EQ(std::string(during[0].payload.begin(), during[0].payload.end()), "free|0,1");
    EXPECT_GE(stalled, 9s) << "the rest of a message may take up to the read time-out";
    EXPECT_LT(stalled, 14s);
    EXPECT_EQ(r.count("event|25|0"), 1u) << r.logText();
}

}  // namespace
