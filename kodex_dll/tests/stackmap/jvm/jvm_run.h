// Test fixture for real-JVM runs: reading and writing files, running a command with a time limit and its
// output in files, splitting text into lines.
#ifndef KODEX_TESTS_JVM_RUN_H
#define KODEX_TESTS_JVM_RUN_H

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace kodex_test {

namespace fs = std::filesystem;

inline std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> readBytes(const fs::path& p) {
    std::string s = readAll(p);
    return std::vector<uint8_t>(s.begin(), s.end());
}

inline void writeBytes(const fs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Runs a shell command under a time limit; standard output goes to out, standard error to out + ".err".
inline int run(const std::string& command, const fs::path& out, int seconds = 120) {
    std::string full = "timeout " + std::to_string(seconds) + " " + command + " > '" + out.string() +
                       "' 2> '" + out.string() + ".err'";
    return std::system(full.c_str());
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

inline std::string quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

}  // namespace kodex_test

#endif
