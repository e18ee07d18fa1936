// Test fixture for the real-JVM runs of rewritten classes, on the tree's test support: the kodex tool,
// java over a class path, and reading what they wrote.
#ifndef KODEX_TESTS_JVM_RUN_H
#define KODEX_TESTS_JVM_RUN_H

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zv_test/java_run.h"
#include "zv_test/process_run.h"
#include "zv_test/text_file.h"

namespace kodex_test {

namespace fs = std::filesystem;

const int kRunSeconds = 240;

inline std::string readAll(const fs::path& p) {
    return zv_test::readText(p.string());
}

inline std::vector<uint8_t> readBytes(const fs::path& p) {
    std::string s = readAll(p);
    return std::vector<uint8_t>(s.begin(), s.end());
}

inline void writeBytes(const fs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

using zv_test::lines;

inline bool ranCleanly(const zv_test::ProcessResult& r) {
    return r.exited && r.status == 0;
}

// kodex instrument with the recorder's entry, exit and line calls.
inline zv_test::ProcessResult instrumentForRecorder(const fs::path& in, const fs::path& out) {
    return zv_test::runProcess(
        {KODEX_TOOL, "instrument", "--entry", "rec.Recorder.enter:(Ljava/lang/String;)V", "--exit",
         "rec.Recorder.exit:(Ljava/lang/String;)V", "--line", "rec.Recorder.line:(I)V", in.string(),
         out.string()},
        kRunSeconds * 1000);
}

// java with flags over a class path, running arguments (a main class and its arguments); optionally with
// the line oracle writing to oracleLines, and with standard input.
inline zv_test::ProcessResult runJava(const std::vector<std::string>& flags, const std::string& classPath,
                                      const std::vector<std::string>& arguments,
                                      const std::string& oracleLines = "", const std::string& input = "") {
    zv_test::JavaCommand java;
    java.java = KODEX_JAVA;
    java.jvmFlags = flags;
    if (!oracleLines.empty()) {
        java.agent = KODEX_ORACLE;
        java.agentOptions = oracleLines;
    }
    java.classPath = classPath;
    java.arguments = arguments;
    java.input = input;
    java.timeoutSeconds = kRunSeconds;
    return zv_test::runJava(java);
}

}  // namespace kodex_test

#endif
