// Reading what a test's programs wrote: whole files, lines, '|'-separated fields, whitespace words, and
// the line of a source file that holds a marker comment.
#ifndef ZV_TEST_TEXT_FILE_H
#define ZV_TEST_TEXT_FILE_H

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zv_test {

// The whole file; empty when it cannot be read.
inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

inline std::vector<std::string> splitFields(const std::string& line, char separator = '|') {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
    return fields;
}

// Splits on runs of blanks; no quoting.
inline std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

// The 1-based line of a file that holds the marker; -1 when none does.
inline int markerLine(const std::string& path, const std::string& marker) {
    std::istringstream in(readText(path));
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        if (text.find(marker) != std::string::npos) return line;
    }
    return -1;
}

}  // namespace zv_test

#endif
