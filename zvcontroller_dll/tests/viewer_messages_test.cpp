// The message layouts a viewer reads by: each spans exactly the bytes the controller writes for its
// message, so a viewer walking the stream by them lands on the next id every time.
#include "viewer_messages.h"

#include <gtest/gtest.h>

#include "scenario.h"
#include "zvcontroller.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The number of bytes after the id that a layout without counts or texts spans.
size_t fixedSpan(const char* layout) {
    size_t bytes = 0;
    for (const char* field = layout; *field != '\0'; field++) bytes += *field == 'l' ? 8 : 4;
    return bytes;
}

TEST(ViewerMessages, FixedLayoutsSpanWhatTheControllerWrites) {
    // Memory figures, a checkpoint's time and a bare id, in the order asked for.
    const std::vector<int> replies = {CO_REPLY_MEMORY, CO_REPLY_CHECKPOINT_SET, CO_REPLY_HEAP_RECORDING};
    size_t total = 0;
    for (int id : replies) {
        ASSERT_NE(CO_MessageLayout(id), nullptr) << id;
        total += 1 + fixedSpan(CO_MessageLayout(id));
    }
    Bytes stream;
    bool silentAfter = false;
    ScenarioResult r = runConnected({}, [&](TestViewer& v) {
        v.send({CO_REQUEST_MEMORY, CO_REQUEST_SET_CHECKPOINT, CO_REQUEST_RECORD_HEAP});
        bool whole = v.readBytes(&stream, total);
        silentAfter = v.silentFor(300);
        v.close();
        return whole;
    });
    ASSERT_TRUE(r.viewerDone) << r.child.describe();
    EXPECT_TRUE(silentAfter) << "nothing beyond what the layouts span";
    size_t at = 0;
    for (int id : replies) {
        ASSERT_LT(at, stream.size());
        EXPECT_EQ(stream[at], id) << "the layout before it ended where its message did";
        at += 1 + fixedSpan(CO_MessageLayout(id));
    }
}

TEST(ViewerMessages, IdsWithoutAFixedLayoutHaveNone) {
    // 11 and 69 depend on the client's answer; requests and unused ids are no messages of the agent.
    for (int id : std::vector<int>{CO_REPLY_INSTANCE_LIST, CO_REPLY_RECYCLING, CO_REQUEST_SNAPSHOT, 3, 200,
                                   255, -1, 256 + 15})
        EXPECT_EQ(CO_MessageLayout(id), nullptr) << id;
    EXPECT_STREQ(CO_MessageLayout(CO_CLIENT_SNAPSHOT_WRITTEN), "t");
}

}  // namespace
