// Replays the snapshot fuzzers' seeds and every input they ever failed on (fuzz/regressions) through
// the fuzzers' own bodies, in the normal and sanitizer builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "record_walk_body.h"
#include "snapshot_open_body.h"

namespace fs = std::filesystem;

namespace {

using Body = bool (*)(const uint8_t*, size_t, std::string*);

std::vector<fs::path> inputsIn(const std::string& dir) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

void replay(const std::string& dir, Body body) {
    for (const fs::path& p : inputsIn(dir)) {
        SCOPED_TRACE(p.string());
        std::ifstream in(p, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        std::string what;
        EXPECT_TRUE(body(bytes.data(), bytes.size(), &what)) << what;
    }
}

const std::string kFuzz = ZVUTIL_FUZZ_DIR;

TEST(FuzzRegression, SnapshotSeedsAndKeptInputsOpenCleanly) {
    ASSERT_FALSE(inputsIn(kFuzz + "/seeds/snapshot").empty());
    replay(kFuzz + "/seeds/snapshot", fuzzSnapshotOpen);
    replay(kFuzz + "/regressions/snapshot", fuzzSnapshotOpen);
}

TEST(FuzzRegression, RecordSeedsAndKeptInputsWalkCleanly) {
    ASSERT_FALSE(inputsIn(kFuzz + "/seeds/records").empty());
    replay(kFuzz + "/seeds/records", fuzzRecordWalk);
    replay(kFuzz + "/regressions/records", fuzzRecordWalk);
}

// Every seed cut short at every length must still be handled: these are the inputs a crash would
// most likely come from, and the short run in CI may not reach them all.
TEST(FuzzRegression, EverySeedCutShortIsHandled) {
    for (const char* kind : {"snapshot", "records"}) {
        for (const fs::path& p : inputsIn(kFuzz + "/seeds/" + kind)) {
            std::ifstream in(p, std::ios::binary);
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                             std::istreambuf_iterator<char>());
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
