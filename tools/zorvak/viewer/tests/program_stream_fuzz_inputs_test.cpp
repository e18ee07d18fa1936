// The viewer's wire fuzzer's inputs replayed in the normal and sanitizer test runs: each seed ends as
// it was made to, after the messages it holds, and every kept regression is read without harm.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "program_stream_fuzz_body.h"
#include "zv_test/fuzz_inputs.h"

namespace {

const std::string kFuzz = ZV_VIEWER_FUZZ;

TEST(ProgramStreamFuzzInputs, SeedsEndAsTheyWereMade) {
    const std::map<std::string, StreamOutcome> expected = {
        {"every-message", {16, MessageRead::kLinkEnded}},
        {"memory-cut-short", {2, MessageRead::kCutShort}},
        {"notice-cut-short", {2, MessageRead::kCutShort}},
        {"instance-list", {1, MessageRead::kUnreadable}},
        {"count-beyond-reason", {1, MessageRead::kUnreadable}},
        {"empty-texts", {2, MessageRead::kLinkEnded}},
    };
    std::vector<std::string> seeds = zv_test::inputFiles(kFuzz + "/seeds");
    ASSERT_EQ(seeds.size(), expected.size());
    for (const std::string& path : seeds) {
        std::vector<uint8_t> bytes = zv_test::readBytes(path);
        StreamOutcome outcome;
        ASSERT_TRUE(readProgramStream(bytes.data(), bytes.size(), &outcome)) << path;
        const StreamOutcome& want = expected.at(path.substr(path.rfind('/') + 1));
        EXPECT_EQ(outcome.messages, want.messages) << path;
        EXPECT_EQ(outcome.end, want.end) << path;
    }
}

TEST(ProgramStreamFuzzInputs, KeptRegressionsAndCutSeedsAreReadWithoutHarm) {
    std::vector<std::string> inputs = zv_test::inputFiles(kFuzz + "/regressions");
    for (const std::string& path : zv_test::inputFiles(kFuzz + "/seeds")) inputs.push_back(path);
    for (const std::string& path : inputs) {
        std::vector<uint8_t> bytes = zv_test::readBytes(path);
        // Every cut of the input, so each message is met ending at each of its bytes.
        for (size_t length = 0; length <= bytes.size(); ++length) {
            StreamOutcome outcome;
            ASSERT_TRUE(readProgramStream(bytes.data(), length, &outcome)) << path << " cut at " << length;
            EXPECT_NE(outcome.end, MessageRead::kMessage);
        }
    }
}

}  // namespace
