// The viewer's requests, each with its condition, its reply and the events the clients get. Rows run
// in order in one child process; after each row the viewer sends a fence (a filter naming the row,
// then a memory request), so each row's replies are those before the fence's reply 15, and its log
// lines are those before the fence's filter event.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "agent_stand_in.h"
#include "scenario.h"
#include "zvcontroller.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// A reply the viewer must get. An empty values list switches the value check off, so a row cannot
// assert that a reply carries none.
struct Reply {
    int id;
    std::vector<int64_t> values;  // checked when not empty
};

// One request with its effects: replies and log are compared in full, so an empty list asserts
// that nothing was sent or raised.
struct RequestRow {
    const char* what;
    Bytes request;
    std::vector<Reply> replies;
    Lines log;
};

// Builds the request as its id byte followed by two length-prefixed texts. With "java" and "sun"
// that is the id, 0, 4, java, 0, 3, sun.
Bytes filter(const std::string& first, const std::string& second) {
    Bytes bytes = {CO_REQUEST_FILTER};
    for (const std::string& s : {first, second}) {
        Bytes t = TestViewer::text(s);
        bytes.insert(bytes.end(), t.begin(), t.end());
    }
    return bytes;
}

// The longest filter text the rows expect to be accepted; one byte more is dropped. It must stay
// defined above kRows, which copies it while being initialized, since such objects in one file are
// initialized in order of definition.
const std::string kNinetyNine(99, 'a');

// The profiler runs; timing and coverage are recording (neither paused) at the start.
const RequestRow kRows[] = {
    {"heap recording on", {46}, {{65, {}}}, {}},
    {"instance list, null answer", {12}, {{11, {1, 0, 0}}}, {"event|31|1"}},
    {"instance list of all, a block", {57}, {{11, {0, 2, 7, 9}}}, {"event|31|0"}},
    {"instance list, no reply", {12}, {}, {"event|31|1"}},
    {"instance list, kind changed", {57}, {{11, {5, 0, 0}}}, {"event|31|0"}},
    {"heap recording off", {47}, {{66, {}}}, {}},
    {"instance list without heap recording", {12}, {}, {}},
    {"checkpoint set", {53}, {{61, {}}}, {"event|32"}},
    {"checkpoint cleared", {54}, {{62, {}}}, {"event|33"}},
    {"heap data cleared", {48}, {}, {"event|22"}},
    {"heap snapshot", {49}, {}, {"slot|heapdump"}},
    {"memory recycling, bytes in order", {68, 3, 250}, {}, {"event|34|3|250"}},
    {"dead objects on", {71}, {{73, {}}}, {"event|35"}},
    {"dead objects off", {72}, {{74, {}}}, {"event|36"}},
    {"collector", {8}, {}, {"slot|gc"}},
    {"clear data inside a breakpoint", {4}, {}, {"event|25|0", "event|21", "event|26|8"}},
    {"snapshot inside a breakpoint", {21}, {}, {"event|25|0", "event|20|null", "event|26|0"}},
    {"run does nothing", {1}, {}, {}},
    {"unknown ids are consumed", {3, 200, 255}, {}, {}},
    {"filter", filter("java/*", "sun/*"), {}, {"event|23|java/*|sun/*"}},
    {"filter text of 99 bytes", filter(kNinetyNine, ""), {}, {"event|23|" + kNinetyNine + "|"}},
    {"filter text of 100 bytes is dropped", filter(std::string(100, 'b'), "x"), {}, {}},
    {"filter text of 150 bytes is dropped", filter("y", std::string(150, 'c')), {}, {}},
    {"record while recording does nothing", {20}, {}, {}},
    {"pause", {18}, {{63, {}}}, {"event|25|132", "event|26|0"}},
    {"pause while paused does nothing", {18}, {}, {}},
    {"record", {20}, {{64, {}}}, {"event|25|66", "event|26|66"}},
    {"resume while running does nothing", {0}, {}, {}},
};

struct RowOutcome {
    std::vector<ViewerMessage> replies;
    ViewerMessage fence;
};

// Sends each row with its fence and collects the replies; returns the fence replies too.
std::vector<RowOutcome> sendRows(TestViewer& v, const std::vector<Bytes>& requests) {
    std::vector<RowOutcome> outcomes;
    for (size_t i = 0; i < requests.size(); i++) {
        v.send(requests[i]);
        v.send(filter("fence", std::to_string(i)));
        v.sendRequest(CO_REQUEST_MEMORY);
        RowOutcome o;
        o.replies = v.until(CO_REPLY_MEMORY);
        // No reply means the stream is broken, so sending further rows is pointless; callers
        // notice because they get fewer outcomes than requests.
        if (o.replies.empty()) break;
        // The wait stops at the first memory reply, so the fence is the last entry. A row must
        // therefore not ask for memory figures itself: its reply would be taken for the fence, and
        // the replies of later rows would shift by one.
        o.fence = o.replies.back();
        o.replies.pop_back();
        outcomes.push_back(o);
    }
    v.send(stand_in::commandRequest("end"));
    return outcomes;
}

// The log lines of each row: after the previous fence's memory figures, up to its own fence filter.
std::vector<Lines> rowLogs(const ScenarioResult& r, size_t rows) {
    std::vector<Lines> logs(rows);
    size_t row = 0;
    bool inFence = false;
    for (const std::string& line : r.log) {
        if (row >= rows) break;
        // The number ties the fence to its row: for row 0 only event|23|fence|0 ends the row's
        // lines. What follows is skipped up to slot|free, then row becomes 1 and collecting starts
        // again. A line that a memory request logged after slot|free would land in the next row.
        if (line == "event|23|fence|" + std::to_string(row)) {
            inFence = true;
            continue;
        }
        if (inFence) {
            if (line == "slot|free") {
                inFence = false;
                ++row;
            }
            continue;
        }
        // These lines come from connecting and from client commands rather than from a row, and
        // would break the exact comparison of the row they fall in.
        if (line.compare(0, 8, "connect|") == 0 || line.compare(0, 11, "slot|thread") == 0 ||
            line == "event|30" || line.compare(0, 4, "cmd|") == 0)
            continue;
        logs[row].push_back(line);
    }
    return logs;
}

void expectReplies(const std::vector<ViewerMessage>& got, const std::vector<Reply>& expected) {
    // The assertion leaves this function on a size mismatch, which keeps expected[i] in range; the
    // caller still goes on to the next row.
    ASSERT_EQ(got.size(), expected.size()) << describe(got);
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i].id, expected[i].id);
        if (!expected[i].values.empty()) {
            EXPECT_EQ(got[i].values, expected[i].values) << describe(got);
        }
    }
}

void runRows(const std::string& function, const std::vector<RequestRow>& rows,
             const std::function<void()>& beforeConnect = nullptr) {
    std::vector<RowOutcome> outcomes;
    std::vector<Bytes> requests;
    for (const RequestRow& row : rows) requests.push_back(row.request);
    ScenarioSetup setup;
    setup.function = function;
    setup.beforeConnect = beforeConnect;
    ScenarioResult r = runConnected(setup, [&](TestViewer& v) {
        outcomes = sendRows(v, requests);
        return true;
    });
    zv_test::expectClean(r.child);
    // Has to stop the test on a mismatch, as outcomes[i] is indexed below. A request that consumed
    // too many bytes, for example, would eat into its own fence.
    ASSERT_EQ(outcomes.size(), rows.size()) << "a row broke the stream\n" << r.logText();
    std::vector<Lines> logs = rowLogs(r, rows.size());
    for (size_t i = 0; i < rows.size(); i++) {
        SCOPED_TRACE(rows[i].what);
        expectReplies(outcomes[i].replies, rows[i].replies);
        EXPECT_EQ(logs[i], rows[i].log);
        EXPECT_EQ(outcomes[i].fence.values.size(), 3u);
    }
}

void scriptInstanceAnswers() {
    using A = stand_in::InstanceAnswer;
    // Answers are used up in order by the requests 12, 57, 12 and 57 sent while heap recording is
    // on. The replies are {1, 0, 0}, {0, 2, 7, 9}, none, and {5, 0, 0}, where 5 replaces the
    // requested kind 0. The later 12 with recording off raises no event and needs no answer.
    // Adding or moving such a row means changing this list.
    stand_in::answerInstanceLists(
        {{A::kNull, {}, -1}, {A::kBlock, {2, 7, 9}, -1}, {A::kNoReply, {}, -1}, {A::kNull, {}, 5}});
}

TEST(Requests, EachRequestMeetsItsConditionAndReplies) {
    // Row order matters: 20 does nothing while recording and 18 nothing while paused, so the pause
    // row has to come before the record row that acts.
    runRows("profile", std::vector<RequestRow>(std::begin(kRows), std::end(kRows)), scriptInstanceAnswers);
}

TEST(Requests, MemoryFiguresCarryTheTimeUsedAndFree) {
    std::vector<ViewerMessage> m;
    auto before = std::chrono::system_clock::now();
    ScenarioResult r = runConnected({}, [&](TestViewer& v) {
        v.sendRequest(CO_REQUEST_MEMORY);
        m = v.until(CO_REPLY_MEMORY);
        v.send(stand_in::commandRequest("end"));
        return true;
    });
    auto after = std::chrono::system_clock::now();
    zv_test::expectClean(r.child);
    ASSERT_EQ(m.size(), 1u);
    auto ms = [](std::chrono::system_clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    };
    EXPECT_GE(m[0].values[0], ms(before));
    EXPECT_LE(m[0].values[0], ms(after));
    EXPECT_EQ(m[0].values[1], 4000) << "used is total (5000) minus free (1000)";
    EXPECT_EQ(m[0].values[2], 1000);
}

// The other analyses' recording control, and requests that need viewer requests enabled.
TEST(Requests, RecordingControlFollowsTheFunctionSelector) {
    // Coverage starts out recording, so the first 20 is ignored and the pause must come before a
    // record acts.
    runRows("coverage", {
                            {"record while recording", {20}, {}, {}},
                            {"pause", {18}, {{63, {}}}, {"event|25|128", "event|26|0"}},
                            {"record", {20}, {{64, {}}}, {"event|25|64", "event|26|64"}},
                        });
    // Whether recording is already on plays no part here: the first 20 acts at once, where
    // coverage ignores it.
    runRows("threads", {
                           {"record always acts", {20}, {{64, {}}}, {"event|25|256", "event|26|256"}},
                           {"pause always acts", {18}, {{63, {}}}, {"event|25|512", "event|26|0"}},
                       });
    runRows("none", {
                        {"record with no analysis", {20}, {}, {}},
                        {"pause with no analysis", {18}, {}, {}},
                    });
}

TEST(Requests, RequestsNeedingViewerRequestsEnabledAreIgnoredWithout) {
    ScenarioSetup setup;
    std::vector<RowOutcome> outcomes;
    ScenarioResult r = runConnected(setup, [&](TestViewer& v) {
        EXPECT_EQ(runCommand(v, "clear:0x8"), "cleared");
        // The bytes 1 and 2 after id 68 are also request ids: left unread, the 2 would suspend the
        // program.
        outcomes = sendRows(v, {{46}, {8}, {4}, {18}, {68, 1, 2}, {71}, {21}});
        return true;
    });
    zv_test::expectClean(r.child);
    ASSERT_EQ(outcomes.size(), 7u) << "the ignored recycling request still consumed its two bytes";
    for (size_t i = 0; i < 6; i++)
        EXPECT_TRUE(outcomes[i].replies.empty()) << i << ": " << describe(outcomes[i].replies);
    EXPECT_EQ(r.count("slot|gc"), 0u);
    EXPECT_EQ(r.count("event|34|1|2"), 0u);
    EXPECT_EQ(r.count("event|35"), 0u);
    EXPECT_EQ(r.count("event|21"), 0u);
    EXPECT_EQ(r.count("event|20|null"), 1u) << "a snapshot needs no enabling";
}

TEST(Requests, RepliesWaitForAConnectedViewerButMemoryFiguresDoNot) {
    std::vector<RowOutcome> outcomes;
    ScenarioSetup setup;
    setup.beforeConnect = scriptInstanceAnswers;
    ScenarioResult r = runConnected(setup, [&](TestViewer& v) {
        // Bit 0x2 is the connected state. With it off the link itself stays open, so requests
        // still arrive and the fences still work.
        v.send(stand_in::commandRequest("clear:0x2", true));
        // The order lets one event vouch for another request: 12 raises event 31 only if 46 really
        // switched heap recording on, and 0 resumes only because 2 suspended first.
        outcomes = sendRows(v, {{46}, {12}, {53}, {18}, {2}, {0}});
        return true;
    });
    zv_test::expectClean(r.child);
    ASSERT_EQ(outcomes.size(), 6u) << "memory figures (the fences) are sent all the same";
    for (size_t i = 0; i < outcomes.size(); i++)
        EXPECT_TRUE(outcomes[i].replies.empty()) << i << ": " << describe(outcomes[i].replies);
    for (const char* line : {"event|31|1", "event|32", "event|25|132", "event|25|16", "event|26|32"})
        EXPECT_EQ(r.count(line), 1u) << line << " - the requests acted\n" << r.logText();
}

TEST(Requests, ClientMessagesGoOutWhole) {
    std::vector<uint8_t> recycling;
    std::vector<ViewerMessage> location;
    ScenarioResult r = runConnected({}, [&](TestViewer& v) {
        v.send(stand_in::commandRequest("recycle"));
        // 70 (not flushed by itself) goes out with 69; then the command's own line.
        EXPECT_TRUE(v.readBytes(&recycling, 1 + 4 + 2 * (4 + 2) + 4));
        // These nine bytes are message 69: its id and two four-byte integers. Both messages are
        // read by exact length, so the wait below starts at the next id.
        std::vector<uint8_t> reply;
        EXPECT_TRUE(v.readBytes(&reply, 9));
        recycling.insert(recycling.end(), reply.begin(), reply.end());
        location = v.until(kClientDataId);
        v.send(stand_in::commandRequest("end"));
        return true;
    });
    zv_test::expectClean(r.child);
    // Message 70 takes 21 bytes: its id, the count 2, then the entries 7 with the text "here" and
    // -1 with an empty text. Message 69 adds 7 and -1. Integers are big-endian, so 7 is 0, 0, 0, 7
    // and -1 is four 0xFF bytes.
    EXPECT_EQ(recycling, (Bytes{70,   0,    0,    0,    2, 0, 0,  0, 7, 0, 4, 'h',  'e',  'r',  'e',
                                0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 69, 0, 0, 0, 7, 0xFF, 0xFF, 0xFF, 0xFF}));
    ASSERT_EQ(location.size(), 1u);
    EXPECT_EQ(std::string(location[0].payload.begin(), location[0].payload.end()), "recycle|1");
}

}  // namespace
