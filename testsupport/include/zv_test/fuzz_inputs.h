// The inputs a fuzz target keeps (its seeds and every input it once failed on), for the normal tests
// that replay them through the fuzzer's own body.
#ifndef ZV_TEST_FUZZ_INPUTS_H
#define ZV_TEST_FUZZ_INPUTS_H

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "zv_test/text_file.h"

namespace zv_test {

// The regular files of a folder, hidden ones aside, in name order; empty for a missing folder.
inline std::vector<std::string> inputFiles(const std::string& dir) {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
            files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::string text = readText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace zv_test

#endif
