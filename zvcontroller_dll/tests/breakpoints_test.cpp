// Halting and restarting the program: the suspend and resume requests with their replies, the
// breakpoints a client runs, which threads are stopped, the exit breakpoint's order and its parked
// thread. Each case runs the controller in a child process against the test viewer.
#include <gtest/gtest.h>

#include "agent_stand_in.h"
#include "scenario.h"
#include "zvcontroller.h"

namespace {

using Ids = std::vector<int>;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(Breakpoints, SuspendThenResumeGives32Then34AndASecondSuspendDoesNothing) {
    std::vector<ViewerMessage> suspended, resumed;
    std::string stateWhileSuspended, stateAfter;
    ScenarioResult r = runConnected({}, [&](TestViewer& v) {
        EXPECT_EQ(runCommand(v, "threads:worker-a,stuck-b"), "added");
        v.sendRequest(CO_REQUEST_SUSPEND);
        suspended = v.until(CO_REPLY_SUSPENDED);
        // This request gets no reply that could be waited for, so its silence can only be shown by
        // what arrives up to the reply of the next request.
        v.sendRequest(CO_REQUEST_SUSPEND);
        v.sendRequest(CO_REQUEST_MEMORY);  // a reply to show the second suspend's place in the stream
        std::vector<ViewerMessage> between = v.until(CO_REPLY_MEMORY);
        EXPECT_EQ(idsOf(between), Ids{CO_REPLY_MEMORY})
            << "the second suspend sent nothing: " << describe(between);
        v.sendRequest(CO_REQUEST_RESUME);
        resumed = v.until(CO_REPLY_RUNNING);
        stateAfter = runCommand(v, "state");  // the main thread was stopped and runs again
        v.send(stand_in::commandRequest("end"));
        return true;
    });
    zv_test::expectClean(r.child);
    EXPECT_EQ(idsOf(suspended), Ids{CO_REPLY_SUSPENDED});
    EXPECT_EQ(idsOf(resumed), Ids{CO_REPLY_RUNNING});
    EXPECT_EQ(stateAfter, "0xf") << "neither stopped nor suspended any more";
    // The log writes the flags in decimal: 16 is the 0x10 and 32 the 0x20 that the next test
    // passes by hand.
    EXPECT_EQ(r.count("event|25|16"), 1u) << r.logText();
    EXPECT_EQ(r.count("event|26|32"), 1u) << r.logText();
    // The attempt on stuck-b is logged like the others and its failure goes to stderr, so one
    // thread that cannot be stopped does not keep the rest from being handled.
    for (const char* name : {"caller", "worker-a", "stuck-b"}) {
        EXPECT_EQ(r.count(std::string("slot|suspend|") + name), 1u) << name << "\n" << r.logText();
        EXPECT_EQ(r.count(std::string("slot|resume|") + name), 1u) << name;
    }
    EXPECT_EQ(r.count("slot|suspend|ZORVAK THREAD"), 0u) << "the reader thread is never stopped";
    EXPECT_EQ(r.count("slot|resume|ZORVAK THREAD"), 0u);
    // The counts above have shown that both lines exist, so this compares two real positions and
    // not the negative value for a missing line.
    EXPECT_LT(r.find("slot|suspend|worker-a"), r.find("event|25|16"))
        << "threads stop before the clients hear";
    EXPECT_TRUE(contains(r.child.err, "Can't suspend Thread stuck-b\n")) << r.child.err;
    EXPECT_TRUE(contains(r.child.err, "Can't resume Thread stuck-b\n")) << r.child.err;
}

TEST(Breakpoints, AClientsBreakpointsStopOthersAndEndOnlyAsTheFlagsAllow) {
    std::vector<ViewerMessage> atStart, atResume;
    std::vector<std::string> results;
    ScenarioResult r = runConnected({}, [&](TestViewer& v) {
        runCommand(v, "threads:w1");
        results.push_back(runCommand(v, "start:0x10", &atStart));
        results.push_back(runCommand(v, "done:0"));   // suspended: only a resume ends it
        results.push_back(runCommand(v, "start:0"));  // busy
        results.push_back(runCommand(v, "done:0x20", &atResume));
        results.push_back(runCommand(v, "done:0x20"));  // nothing in force any more
        results.push_back(runCommand(v, "state"));
        v.send(stand_in::commandRequest("end"));
        return true;
    });
    zv_test::expectClean(r.child);
    // The two calls report in opposite senses. Start gives 0 when the breakpoint begins and 1 when
    // another is in force; done gives 1 when it ends the halt and 0 when it ends nothing. The
    // sequence reads: begun, still suspended, busy, ended, nothing to end.
    EXPECT_EQ(results, (std::vector<std::string>{"0", "0", "1", "1", "0", "0xf"}));
    EXPECT_EQ(idsOf(atStart), Ids{CO_REPLY_SUSPENDED});
    EXPECT_EQ(idsOf(atResume), Ids{CO_REPLY_RUNNING});
    EXPECT_EQ(r.count("slot|suspend|w1"), 1u) << r.logText();
    EXPECT_EQ(r.count("slot|suspend|caller"), 0u) << "the calling thread is not stopped";
    EXPECT_EQ(r.count("slot|suspend|ZORVAK THREAD"), 0u);
    EXPECT_EQ(r.count("event|25|16"), 1u);
    EXPECT_EQ(r.count("event|26|32"), 1u);
    EXPECT_EQ(r.count("event|26|0"), 0u) << "done(0) while suspended delivered nothing";
}

TEST(Breakpoints, AClientThatSuspendsItsOwnThreadParksUntilTheViewerResumes) {
    std::vector<ViewerMessage> suspended;
    std::string result;
    ScenarioResult r = runConnected({}, [&](TestViewer& v) {
        runCommand(v, "threads:");
        // Sent without runCommand, which would wait for the command's answer; that answer can't
        // come before the resume below.
        v.send(stand_in::commandRequest("suspend-self"));
        suspended = v.until(CO_REPLY_SUSPENDED);
        EXPECT_TRUE(v.silentFor(300)) << "the parked thread sends no result";
        // A suspend leaves the reader thread running, so it can still take this request and free
        // the parked thread.
        v.sendRequest(CO_REQUEST_RESUME);
        std::vector<ViewerMessage> after = v.until(kClientDataId);
        EXPECT_EQ(idsOf(after), (Ids{CO_REPLY_RUNNING, kClientDataId})) << describe(after);
        // The answer is the last message received. The check keeps back() away from an empty
        // vector when the wait fails.
        if (!after.empty()) result.assign(after.back().payload.begin(), after.back().payload.end());
        v.send(stand_in::commandRequest("end"));
        return true;
    });
    zv_test::expectClean(r.child);
    EXPECT_EQ(idsOf(suspended), Ids{CO_REPLY_SUSPENDED});
    EXPECT_EQ(result, "suspend-self|1");
    EXPECT_EQ(r.count("slot|resume|caller"), 1u) << "the resume frees the parked thread\n" << r.logText();
}

TEST(Breakpoints, TheExitBreakpointTakesTheHeapSnapshotFirstAndParksUntilTheWindowCloses) {
    std::vector<ViewerMessage> exitMessages;
    ScenarioResult r = runConnected({}, [&](TestViewer& v) {
        EXPECT_EQ(runCommand(v, "onexit:1,1"), "set");
        // The command parks its thread in the exit breakpoint, so there is no answer to wait for,
        // only the exit's own messages.
        v.send(stand_in::commandRequest("exit:1"));
        exitMessages = v.until(CO_REPLY_EXIT_DONE);
        v.sendRequest(CO_REQUEST_SNAPSHOT);  // the program is exiting: ignored
        v.sendRequest(CO_REQUEST_SUSPEND);   // ignored as well
        // A snapshot request has no reply of its own, so the silence speaks for the suspend
        // request; the count of snapshot events in the log speaks for the other.
        EXPECT_TRUE(v.silentFor(300));
        v.sendRequest(CO_REQUEST_WINDOW_KILL);
        // What the script returns becomes viewerDone, so the test also fails if the link does not
        // close after the window kill.
        return v.waitClosed();
    });
    EXPECT_TRUE(r.viewerDone);
    zv_test::expectClean(r.child);  // resumed by the window kill, it finished the exit itself
    EXPECT_EQ(idsOf(exitMessages), (Ids{CO_REPLY_EXIT_BEGUN, CO_REPLY_EXIT_DONE})) << describe(exitMessages);
    long heap = r.find("slot|heapdump"), stop = r.find("event|25|1"), snap = r.find("event|20|null"),
         start = r.find("event|26|0");
    // Only the first position needs a check for a missing line: the strict order heap < stop <
    // snap < start then puts the other three above 0 as well.
    EXPECT_GE(heap, 0) << r.logText();
    EXPECT_LT(heap, stop) << "the heap snapshot comes before the program stops";
    EXPECT_LT(stop, snap) << "the snapshot is taken while it is stopped";
    EXPECT_LT(snap, start);
    EXPECT_EQ(r.count("event|20|null"), 1u) << "the snapshot request after the exit began was ignored";
    EXPECT_EQ(r.count("event|25|16"), 0u);
    // The last index is the size less one, so nothing was logged after the parked thread returned.
    EXPECT_EQ(r.find("cmd|exit:1|back"), static_cast<long>(r.log.size()) - 1)
        << "the parked thread came back last";
}

TEST(Breakpoints, ARequestMeetingAClientInsideItsBreakpointDoesNotDeadlock) {
    std::string result;
    ScenarioResult r = runConnected({}, [&](TestViewer& v) {
        runCommand(v, "start:0x4");  // timing paused, so that a record request acts
        // Here done:0 does end the breakpoint, unlike after start:0x10, because flag 0x4 does not
        // suspend the program. Timing stays paused.
        runCommand(v, "done:0");
        v.send(stand_in::commandRequest("slow-break"));
        EXPECT_TRUE(v.silentFor(150));  // the client is inside its breakpoint now
        v.sendRequest(CO_REQUEST_RECORD);
        // The wait has a limit, so a deadlock between the reader thread and the client shows as a
        // failed test and not as a hang.
        std::vector<ViewerMessage> m = v.until(kClientDataId, 5000);
        if (!m.empty()) result.assign(m.back().payload.begin(), m.back().payload.end());
        v.send(stand_in::commandRequest("end"));
        return !m.empty();
    });
    EXPECT_TRUE(r.viewerDone) << "the client's breakpoint never ended";
    zv_test::expectClean(r.child);
    // The first number is the result of start (0, begun) and the second that of done (1, ended),
    // so the record request in between did not take the breakpoint away from the client.
    EXPECT_EQ(result, "slow-break|0,1") << "the client ends its own breakpoint";
}

}  // namespace
