// Connecting to the viewer: the negotiation byte by byte against a test viewer that answers, refuses,
// falls silent or breaks the link at each step, the process ending with status 1 when it fails, and
// the first messages once it succeeds. Each case runs the controller in a child process.
#include <gtest/gtest.h>

#include <chrono>

#include "agent_stand_in.h"
#include "scenario.h"
#include "zvapi.h"
#include "zvcontroller.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The size test comes first because the subtraction is unsigned: for a text shorter than the
// ending it would wrap to a huge position and compare would throw.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// One way for the viewer to break off the negotiation, with the text that must end the child's
// stderr and the parts the controller must already have sent by then.
struct RefusalCase {
    NegotiationScript script;
    const char* message;
    bool versionSent, selectorSent;
};

// The flags follow from where each script strikes: steps 2 and 3 come before the version goes out,
// step 5 after the version but before the selector, step 7 after both. A closed link gets the
// time-out message, while a reset one gets the general error.
const RefusalCase kRefusals[] = {
    {{NegotiationScript::kRefuse, 2}, "Viewer refused magic number.\n", false, false},
    {{NegotiationScript::kRefuse, 3}, "Viewer connection already in use.\n", false, false},
    {{NegotiationScript::kRefuse, 5}, "Incorrect viewer version number.\n", true, false},
    {{NegotiationScript::kRefuse, 7}, "Incorrect viewer type.\n", true, true},
    {{NegotiationScript::kClose, 3}, "Receive time out while negotiating connection.\n", false, false},
    {{NegotiationScript::kReset, 5}, "Error negotiating connection.\n", true, false},
};

TEST(Negotiation, EachFailedStepGivesItsMessageAndStatusOne) {
    for (const RefusalCase& c : kRefusals) {
        SCOPED_TRACE(c.message);
        NegotiationSeen seen;
        int port = 0;
        ScenarioResult r = runScenario({}, [&](TestViewer& viewer) {
            port = viewer.port();
            seen = viewer.negotiate(c.script);
            return true;
        });
        EXPECT_TRUE(r.child.exited && r.child.status == 1) << r.child.describe();
        std::string opening =
            "Attempting to connect to host 'localhost', port " + std::to_string(port) + "....connected\n";
        EXPECT_EQ(r.child.err.compare(0, opening.size(), opening), 0) << r.child.err;
        EXPECT_TRUE(endsWith(r.child.err, c.message)) << r.child.err;
        EXPECT_EQ(r.count("connect|1"), 0u) << "CO_ConnectToViewer never returned";
        EXPECT_EQ(seen.magic, (Bytes{0xCA, 0xBE, 0x6D, 0xFE}));
        // An empty version and a selector of -1 mean that the viewer did not receive them, which
        // shows that the controller stops sending at the failed step.
        EXPECT_EQ(seen.version, c.versionSent ? (Bytes{0x02, 0x08}) : Bytes{});
        EXPECT_EQ(seen.selector, c.selectorSent ? ZVAPI_FUNCTION_PROFILER : -1);
    }
}

TEST(Negotiation, AViewerThatNeverAnswersTimesOutAfterFiveSeconds) {
    auto start = std::chrono::steady_clock::now();
    ScenarioResult r = runScenario({}, [&](TestViewer& viewer) {
        viewer.negotiate({NegotiationScript::kStaySilent, 2});
        // Waits longer than the five seconds under test, so that the controller is the side that
        // ends the link.
        return viewer.waitClosed(15000);
    });
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(r.child.exited && r.child.status == 1) << r.child.describe();
    EXPECT_TRUE(endsWith(r.child.err, "Receive time out while negotiating connection.\n")) << r.child.err;
    // The clock also covers starting the child, so the upper limit is loose; the lower one allows
    // 100 ms under five seconds.
    EXPECT_GE(took, std::chrono::milliseconds(4900));
    EXPECT_LT(took, std::chrono::seconds(10));
}

struct SelectorCase {
    const char* function;
    int selector;
};

TEST(Negotiation, TheAgreedLinkSendsConnectedAndRunningAndStartsTheReader) {
    for (SelectorCase c : {SelectorCase{"profile", 1}, SelectorCase{"coverage", 2},
                           SelectorCase{"threads", 4}, SelectorCase{"none", 0}}) {
        SCOPED_TRACE(c.function);
        NegotiationSeen seen;
        std::vector<ViewerMessage> first, state;
        ScenarioSetup setup;
        setup.function = c.function;
        ScenarioResult r = runScenario(setup, [&](TestViewer& viewer) {
            seen = viewer.negotiate();
            first = viewer.until(CO_REPLY_RUNNING);
            viewer.send(stand_in::commandRequest("state"));
            state = viewer.until(kClientDataId);
            viewer.send(stand_in::commandRequest("end"));
            return true;
        });
        zv_test::expectClean(r.child);
        EXPECT_EQ(seen.selector, c.selector);
        EXPECT_EQ(idsOf(first), (std::vector<int>{CO_REPLY_CONNECTED, CO_REPLY_RUNNING})) << describe(first);
        ASSERT_EQ(state.size(), 1u);
        const std::string line(state[0].payload.begin(), state[0].payload.end());
        // 0xf is 0x1, 0x2, 0x4 and 0x8 together, one bit for each of the four states named.
        EXPECT_EQ(line, "state|0xf") << "started, connected, handlers ready, requests enabled";
        EXPECT_GE(r.find("event|30"), 0) << r.logText();
        EXPECT_GE(r.find("slot|thread|ZORVAK THREAD|10"), 0) << r.logText();
        // Relies on the check of event 30 above: a missing line gives a negative index, which
        // would pass here as the smaller one.
        EXPECT_LT(r.find("event|30"), r.find("connect|1"))
            << "the clients learn of the viewer during the connect";
    }
}

TEST(Negotiation, NoViewerMeansNoConnectionAndSuccess) {
    for (const char* option : {"", "none"}) {
        SCOPED_TRACE(option);
        auto r = zv_test::runInChild([option] {
            stand_in::startAgent(option);
            CHILD_CHECK(CO_ConnectToViewer() == 1);
            // Asking for all bits returns the ones that are set, so equality also proves that the
            // connected bit is off: a result of 1 from the connect does not mean there is a link.
            CHILD_CHECK(CO_CheckState(~0u) == (CO_STATE_STARTED | CO_STATE_REQUESTS_ENABLED));
            CHILD_CHECK(sendMessage(CO_REPLY_RUNNING) == 0);
            return 0;
        });
        zv_test::expectClean(r);
        EXPECT_EQ(r.err, "") << "nothing to say when no viewer is asked for";
        EXPECT_EQ(r.out.find("slot|thread"), std::string::npos) << "no reader thread";
    }
}

TEST(Negotiation, AnUnusableAddressFailsTheConnectAndTheProgramGoesOn) {
    struct BadAddress {
        const char* option;
        const char* message;
    };
    // Names under .invalid are reserved never to resolve, so the first case fails in the lookup;
    // the second has no numeric port. Neither reaches the negotiation, so the connect returns 0
    // instead of ending the process with status 1.
    for (BadAddress c : {BadAddress{"no-such-host.invalid:5000", "Unknown host\n"},
                         BadAddress{":abc", "Invalid viewer address ':abc'\n"}}) {
        SCOPED_TRACE(c.option);
        auto r = zv_test::runInChild([c] {
            stand_in::startAgent(c.option);
            CHILD_CHECK(CO_ConnectToViewer() == 0);
            CHILD_CHECK(CO_CheckState(CO_STATE_CONNECTED) == 0);
            return 0;
        });
        zv_test::expectClean(r);
        EXPECT_TRUE(endsWith(r.err, c.message)) << r.err;
    }
}

}  // namespace
