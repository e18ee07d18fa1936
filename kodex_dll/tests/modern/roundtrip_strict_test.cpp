// kodex roundtrip over classes holding the newer constants: a rejection fails the run only with
// --strict, which is how the corpus tests demand that nothing of a JDK is rejected.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "class_file_builder.h"

namespace fs = std::filesystem;

namespace {

struct ToolRun {
    int status;
    std::string summary;  // the last line
};

ToolRun roundtrip(const std::string& args) {
    const std::string command = std::string("'") + KODEX_TOOL + "' roundtrip " + args + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    ToolRun r{-1, ""};
    if (p == nullptr) return r;
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const size_t end = out.find_last_not_of('\n');
    const size_t start = end == std::string::npos ? std::string::npos : out.rfind('\n', end);
    r.summary = end == std::string::npos ? "" : out.substr(start == std::string::npos ? 0 : start + 1);
    while (!r.summary.empty() && r.summary.back() == '\n') r.summary.pop_back();
    return r;
}

// A directory with one class whose pool holds a MethodType, written at the given version.
fs::path directoryWithMethodType(uint16_t major) {
    const fs::path dir = fs::temp_directory_path() /
                         ("kodex_roundtrip_strict_" + std::to_string(getpid()) + "_" + std::to_string(major));
    fs::create_directories(dir);
    ClassFileBuilder b;
    b.major = major;
    const uint16_t d = b.utf8("()V");
    b.raw({16, static_cast<uint8_t>(d >> 8), static_cast<uint8_t>(d)});
    const std::vector<char> bytes = b.bytes();
    std::ofstream(dir / "T.class", std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return dir;
}

TEST(RoundtripStrict, RejectionFailsTheRunOnlyWhenStrict) {
    struct Case {
        uint16_t major;
        const char* flags;
        int status;
        const char* summary;
    };
    const Case cases[] = {
        {50, "", 0, "classes 1 identical 0 reordered 0 differ 0 rejected 1"},
        {50, "--strict", 1, "classes 1 identical 0 reordered 0 differ 0 rejected 1"},
        {50, "-v --strict", 1, "classes 1 identical 0 reordered 0 differ 0 rejected 1"},
        {51, "--strict", 0, "classes 1 identical 1 reordered 0 differ 0 rejected 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("version ") + std::to_string(c.major) + " flags '" + c.flags + "'");
        const fs::path dir = directoryWithMethodType(c.major);
        const ToolRun r = roundtrip(std::string(c.flags) + " '" + dir.string() + "'");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.summary, c.summary);
        fs::remove_all(dir);
    }
}

}  // namespace
