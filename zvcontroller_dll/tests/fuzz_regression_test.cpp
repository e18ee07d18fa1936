// Replays the request fuzzer's seeds and every input it ever failed on (fuzz/regressions) through the
// fuzzer's own body, in the normal and sanitizer builds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "request_fuzz_body.h"
#include "zv_test/fuzz_inputs.h"

namespace {

void replay(const std::string& dir) {
    for (const std::string& p : zv_test::inputFiles(dir)) {
        SCOPED_TRACE(p);
        const std::vector<uint8_t> bytes = zv_test::readBytes(p);
        std::string what;
        EXPECT_TRUE(fuzzRequests(bytes.data(), bytes.size(), &what)) << what;
    }
}

TEST(FuzzRegression, SeedsRunThrough) {
    ASSERT_FALSE(zv_test::inputFiles(std::string(ZVCONTROLLER_FUZZ_DIR) + "/seeds").empty());
    replay(std::string(ZVCONTROLLER_FUZZ_DIR) + "/seeds");
}

TEST(FuzzRegression, EveryKeptFailureIsHandled) {
    replay(std::string(ZVCONTROLLER_FUZZ_DIR) + "/regressions");
}

}  // namespace
