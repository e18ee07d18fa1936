// Replays the snapshot fuzzers' seeds and every input they ever failed on (fuzz/regressions) through
// the fuzzers' own bodies, in the normal and sanitizer builds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_walk_body.h"
#include "snapshot_open_body.h"
#include "zv_test/fuzz_inputs.h"

namespace {

using Body = bool (*)(const uint8_t*, size_t, std::string*);

void replay(const std::string& dir, Body body) {
    for (const std::string& p : zv_test::inputFiles(dir)) {
        SCOPED_TRACE(p);
        const std::vector<uint8_t> bytes = zv_test::readBytes(p);
        std::string what;
        EXPECT_TRUE(body(bytes.data(), bytes.size(), &what)) << what;
    }
}

const std::string kFuzz = ZVUTIL_FUZZ_DIR;

TEST(FuzzRegression, SnapshotSeedsAndKeptInputsOpenCleanly) {
    ASSERT_FALSE(zv_test::inputFiles(kFuzz + "/seeds/snapshot").empty());
    replay(kFuzz + "/seeds/snapshot", fuzzSnapshotOpen);
    replay(kFuzz + "/regressions/snapshot", fuzzSnapshotOpen);
}

TEST(FuzzRegression, RecordSeedsAndKeptInputsWalkCleanly) {
    ASSERT_FALSE(zv_test::inputFiles(kFuzz + "/seeds/records").empty());
    replay(kFuzz + "/seeds/records", fuzzRecordWalk);
    replay(kFuzz + "/regressions/records", fuzzRecordWalk);
}

// Every seed cut short at every length must still be handled: these are the inputs a crash would
// most likely come from, and the short run in CI may not reach them all.
TEST(FuzzRegression, EverySeedCutShortIsHandled) {
    for (const char* kind : {"snapshot", "records"}) {
        for (const std::string& p : zv_test::inputFiles(kFuzz + "/seeds/" + kind)) {
            const std::vector<uint8_t> bytes = zv_test::readBytes(p);
            for (size_t cut = 0; cut < bytes.size(); ++cut) {
                std::string what;
                const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + (long)cut);
                const Body body = std::string(kind) == "snapshot" ? fuzzSnapshotOpen : fuzzRecordWalk;
                ASSERT_TRUE(body(head.data(), head.size(), &what)) << p << " cut at " << cut << ": " << what;
            }
        }
    }
}

}  // namespace
