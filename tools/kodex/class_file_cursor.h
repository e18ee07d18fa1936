// The kodex tool's own walk over class-file bytes, independent of libkodex, so that the tool can judge
// what the library produced or accepted: a bounds-checked big-endian cursor and the byte sizes of the
// constant-pool kinds of the class-file format.
#ifndef KODEX_TOOL_CLASS_FILE_CURSOR_H
#define KODEX_TOOL_CLASS_FILE_CURSOR_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Every read past the end sets failed and yields 0; later reads keep failing.
struct ClassFileCursor {
    const std::vector<char>& bytes;
    size_t pos = 0;
    bool failed = false;

    explicit ClassFileCursor(const std::vector<char>& b) : bytes(b) {}
    bool has(size_t n) {
        if (failed || bytes.size() - pos < n) failed = true;
        return !failed;
    }
    uint32_t u1() { return has(1) ? static_cast<uint8_t>(bytes[pos++]) : 0; }
    uint32_t u2() {
        uint32_t h = u1();
        return (h << 8) | u1();
    }
    uint32_t u4() {
        uint32_t h = u2();
        return (h << 16) | u2();
    }
    void skip(size_t n) {
        if (has(n)) pos += n;
    }
    const unsigned char* at(size_t p) const {
        return reinterpret_cast<const unsigned char*>(bytes.data()) + p;
    }
};

// Bytes after the tag of a constant-pool entry of this kind (a Utf8 adds its length); -1 for a tag the
// format does not define. Long and Double take two positions.
inline int constantBodySize(uint32_t tag) {
    switch (tag) {
        case 1:
            return 2;
        case 7:
        case 8:
        case 16:
        case 19:
        case 20:
            return 2;
        case 15:
            return 3;
        case 3:
        case 4:
        case 9:
        case 10:
        case 11:
        case 12:
        case 17:
        case 18:
            return 4;
        case 5:
        case 6:
            return 8;
        default:
            return -1;
    }
}

#endif
