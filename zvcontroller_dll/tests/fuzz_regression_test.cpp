// Replays the request fuzzer's seeds and every input it ever failed on (fuzz/regressions) through the
// fuzzer's own body, in the normal and sanitizer builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "request_fuzz_body.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> inputsIn(const std::string& dir) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

void replay(const std::string& dir) {
    for (const fs::path& p : inputsIn(dir)) {
        SCOPED_TRACE(p.string());
        std::ifstream in(p, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        std::string what;
        EXPECT_TRUE(fuzzRequests(bytes.data(), bytes.size(), &what)) << what;
    }
}

TEST(FuzzRegression, SeedsRunThrough) {
    ASSERT_FALSE(inputsIn(std::string(ZVCONTROLLER_FUZZ_DIR) + "/seeds").empty());
    replay(std::string(ZVCONTROLLER_FUZZ_DIR) + "/seeds");
}

TEST(FuzzRegression, EveryKeptFailureIsHandled) {
    replay(std::string(ZVCONTROLLER_FUZZ_DIR) + "/regressions");
}

}  // namespace
