// kodex roundtrip over classes holding the newer constants: a rejection fails the run only with
// --strict, which is how the corpus tests demand that nothing of a JDK is rejected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "class_file_builder.h"
#include "zv_test/process_run.h"
#include "zv_test/temp_directory.h"
#include "zv_test/text_file.h"

namespace {

// A directory with one class whose pool holds a MethodType, written at the given version.
void writeClassWithMethodType(const zv_test::TempDirectory& dir, uint16_t major) {
    ClassFileBuilder b;
    b.major = major;
    const uint16_t d = b.utf8("()V");
    b.raw({16, static_cast<uint8_t>(d >> 8), static_cast<uint8_t>(d)});
    const std::vector<char> bytes = b.bytes();
    dir.writeFile("T.class", std::string(bytes.begin(), bytes.end()));
}

TEST(RoundtripStrict, RejectionFailsTheRunOnlyWhenStrict) {
    struct Case {
        uint16_t major;
        std::vector<std::string> flags;
        int status;
        const char* summary;
    };
    const Case cases[] = {
        {50, {}, 0, "classes 1 identical 0 reordered 0 differ 0 rejected 1"},
        {50, {"--strict"}, 1, "classes 1 identical 0 reordered 0 differ 0 rejected 1"},
        {50, {"-v", "--strict"}, 1, "classes 1 identical 0 reordered 0 differ 0 rejected 1"},
        {51, {"--strict"}, 0, "classes 1 identical 1 reordered 0 differ 0 rejected 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("version ") + std::to_string(c.major) + " with " +
                     std::to_string(c.flags.size()) + " flags");
        zv_test::TempDirectory dir("kodex-strict");
        writeClassWithMethodType(dir, c.major);
        std::vector<std::string> argv = {KODEX_TOOL, "roundtrip"};
        argv.insert(argv.end(), c.flags.begin(), c.flags.end());
        argv.push_back(dir.path());
        const zv_test::ProcessResult r = zv_test::runProcess(argv);
        EXPECT_TRUE(r.exited) << r.describe();
        EXPECT_EQ(r.status, c.status);
        const std::vector<std::string> out = zv_test::lines(r.out);
        EXPECT_EQ(out.empty() ? "" : out.back(), c.summary);
    }
}

}  // namespace
