// Test-side fixture: snapshot files built byte by byte, in either byte order, independent of the
// library's writers; and reading a whole file back.
#ifndef ZVUTIL_TESTS_SNAPSHOT_BYTES_H
#define ZVUTIL_TESTS_SNAPSHOT_BYTES_H

#include <stdint.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// Builds snapshot files in memory from a list of sections and moves them to and from disk, so that
// tests can check the library against bytes it did not produce. Words are put together by
// shifting, which makes the result independent of the machine's own byte order. The header and
// each entry may use different orders.
inline void putWord(Bytes& out, uint32_t v, bool bigEndian) {
    for (int i = 0; i < 4; ++i) {
        // For the value 3 the shifts 24, 16, 8, 0 give 0 0 0 3, and 0, 8, 16, 24 give 3 0 0 0.
        const int shift = bigEndian ? 24 - 8 * i : 8 * i;
        out.push_back((unsigned char)(v >> shift));
    }
}

struct SectionSpec {
    bool bigEndian;
    uint32_t type;
    std::string name;
    Bytes data;
    uint32_t version = 1;
};

// Header in headerBigEndian order, entries each in their own order, sections laid out as the
// library lays them out.
inline Bytes snapshotBytes(bool headerBigEndian, const std::vector<SectionSpec>& sections,
                           uint32_t identifier = 2) {
    const uint32_t n = (uint32_t)sections.size();
    uint32_t total = 0;
    for (const SectionSpec& s : sections) total += (uint32_t)s.data.size();
    Bytes out;
    // The total is the plain sum of the section sizes without padding. The section count is stored
    // twice, the second time in the reserved word.
    for (uint32_t w : {0xCABE6DFEu, identifier, 0u, total, n, n}) putWord(out, w, headerBigEndian);
    // The 24-byte header and 36 bytes for one entry more than there are, rounded up to 8: two
    // sections give 132, so data starts at 136.
    uint32_t offset = (60 + 36 * n + 7) & ~7u;
    std::vector<uint32_t> offsets;
    for (const SectionSpec& s : sections) {
        offsets.push_back(offset);
        putWord(out, s.bigEndian ? 0 : 1, s.bigEndian);
        for (uint32_t w : {s.type, s.version, offset, (uint32_t)s.data.size()}) putWord(out, w, s.bigEndian);
        char name[12] = {};
        // A name of 12 or more bytes fills the field and has no terminator; a shorter one is
        // padded with zeros.
        std::memcpy(name, s.name.data(), s.name.size() < 12 ? s.name.size() : 12);
        out.insert(out.end(), name, name + 12);
        putWord(out, 0, s.bigEndian);
        // Offsets advance by the padded size, 10 bytes taking 16, though the entry states 10. An
        // empty section shares its offset with the next.
        offset += ((uint32_t)s.data.size() + 7) & ~7u;
    }
    out.resize(offsets.empty() ? out.size() : offsets[0], 0);
    for (size_t i = 0; i < sections.size(); ++i) {
        out.resize(offsets[i], 0);
        out.insert(out.end(), sections[i].data.begin(), sections[i].data.end());
    }
    out.resize((out.size() + 7) & ~(size_t)7, 0);
    return out;
}

inline Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

// The caller must keep offset + 3 inside the bytes, as there is no range check.
inline uint32_t wordAt(const Bytes& bytes, size_t offset, bool bigEndian) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndian ? 24 - 8 * i : 8 * i;
        // The byte is widened to unsigned first; as a plain int, a value of 0x80 or more shifted
        // by 24 would reach the sign bit.
        v |= (uint32_t)bytes[offset + i] << shift;
    }
    return v;
}

#endif
