// Every fuzz seed and every kept regression input, replayed through its fuzzer's body in the normal
// test runs (and under the sanitizers).
#include "zv_test/fuzz_inputs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz_bodies.h"

namespace {

using Body = int (*)(const uint8_t*, size_t);

int replay(const std::string& target, Body body) {
    int inputs = 0;
    for (const char* kind : {"seeds", "regressions"}) {
        for (const std::string& path :
             zv_test::inputFiles(std::string(ZVNATIVE_FUZZ_DIR) + "/" + kind + "/" + target)) {
            std::vector<uint8_t> bytes = zv_test::readBytes(path);
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            body(bytes.data(), bytes.size());
            testing::internal::GetCapturedStdout();
            testing::internal::GetCapturedStderr();
            ++inputs;
        }
    }
    return inputs;
}

TEST(FuzzInputs, EveryKeptInputRunsCleanly) {
    EXPECT_GE(replay("tree", fuzzTreeSection), 1);
    EXPECT_GE(replay("heap", fuzzHeapSections), 1);
    EXPECT_GE(replay("merge", fuzzMergeInput), 1);
}

}  // namespace
