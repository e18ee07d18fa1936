// Every fuzz seed and every kept regression input, replayed through its fuzzer's body in the normal
// test runs (and under the sanitizers).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_bodies.h"

namespace {

using Body = int (*)(const uint8_t*, size_t);

int replay(const std::string& target, Body body) {
    int inputs = 0;
    for (const char* kind : {"seeds", "regressions"}) {
        std::filesystem::path dir = std::filesystem::path(ZVNATIVE_FUZZ_DIR) / kind / target;
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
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
