// Replays the fuzzer's seeds and every input it ever crashed on (fuzz/regressions) through the
// fuzzer's own body, in the normal and sanitizer builds; the hand-built damaged classes are kept there
// too, as built (KODEX_WRITE_REGRESSIONS=1 in the environment writes them anew).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "class_roundtrip_body.h"
#include "damaged_classes.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> inputsIn(const std::string& dir) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        // Files whose names begin with a dot are housekeeping, not inputs.
        if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path());
    }
    // A directory iterator promises no order; sorting makes every run replay the inputs in the
    // same sequence.
    std::sort(files.begin(), files.end());
    return files;
}

void replay(const std::string& dir) {
    for (const fs::path& p : inputsIn(dir)) {
        SCOPED_TRACE(p.string());
        std::ifstream in(p, std::ios::binary);
        // The extra parentheses keep the compiler from reading this as the declaration of a
        // function.
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        std::string what;
        EXPECT_TRUE(fuzzClassRoundtrip(bytes.data(), bytes.size(), &what)) << what;
    }
}

TEST(FuzzRegression, SeedsRoundTrip) {
    // Replaying an empty directory would pass without testing anything, so the seeds must be
    // there.
    ASSERT_FALSE(inputsIn(std::string(KODEX_FUZZ_DIR) + "/seeds").empty());
    replay(std::string(KODEX_FUZZ_DIR) + "/seeds");
}

TEST(FuzzRegression, DamagedClassesAreKeptAsBuilt) {
    const std::string dir = std::string(KODEX_FUZZ_DIR) + "/regressions/";
    // Only the presence of the variable counts: setting it to 0 rewrites the files as well.
    const bool rewrite = getenv("KODEX_WRITE_REGRESSIONS") != nullptr;
    for (const kodex_test::DamagedClass& d : kodex_test::damagedClasses()) {
        SCOPED_TRACE(d.name);
        const std::vector<char> built = d.build();
        const std::string path = dir + kodex_test::damagedClassFile(d);
        // Writing comes before the read below, so a rewriting run also checks what reached the
        // disk. The temporary stream is closed at the end of the statement, which flushes the
        // bytes before the file is opened again.
        if (rewrite)
            std::ofstream(path, std::ios::binary)
                .write(built.data(), static_cast<std::streamsize>(built.size()));
        std::ifstream in(path, std::ios::binary);
        const std::vector<char> kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(kept, built) << path << " is not the class " << d.what << " as built";
    }
}

TEST(FuzzRegression, EveryKeptCrasherIsHandled) {
    replay(std::string(KODEX_FUZZ_DIR) + "/regressions");
}

}  // namespace
