/*
 * Rebuilds a class file with one chosen attribute moved to the front of its list, and copies
 * everything else byte for byte. A single cursor runs over the input from start to end. The pool
 * is read first because attribute names are indexes into it; then the fields, the methods and the
 * class's own attributes append to out what the cursor has just passed. Attributes nested inside a
 * Code body travel with it and keep their order.
 */
#include "attribute_order.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "class_file_cursor.h"

namespace {

using Cursor = ClassFileCursor;

struct Pool {
    std::vector<std::string> utf8;  // by index; empty for entries that are not Utf8
    std::vector<bool> isUtf8;
};

bool readPool(Cursor& c, Pool& pool) {
    const uint32_t count = c.u2();
    pool.utf8.assign(count, std::string());
    pool.isUtf8.assign(count, false);
    for (uint32_t i = 1; i < count && !c.failed; ++i) {
        const uint32_t tag = c.u1();
        const int size = constantBodySize(tag);
        if (size < 0) return false;
        if (tag == 1) {
            const uint32_t len = c.u2();
            if (!c.has(len)) return false;
            pool.utf8[i].assign(&c.bytes[c.pos], len);
            pool.isUtf8[i] = true;
            c.pos += len;
            continue;
        }
        c.skip(static_cast<size_t>(size));
        // Long and Double take two indexes: after a Long at 5 the next entry is 7, and 6 stays
        // marked as not Utf8.
        if (tag == 5 || tag == 6) ++i;
    }
    return !c.failed;
}

// Index 0 and indexes past the pool match no name, so a bad name index leaves its attribute in
// place.
bool named(const Pool& pool, uint32_t index, const char* name) {
    return index < pool.utf8.size() && pool.isUtf8[index] && pool.utf8[index] == name;
}

// Copies one attribute list, moving the first attribute called `first` to the front; any further one
// keeps its place, as the library reads them.
bool copyAttributes(Cursor& c, const Pool& pool, const char* first, std::vector<char>& out) {
    const size_t countAt = c.pos;
    const uint32_t count = c.u2();
    std::vector<std::pair<size_t, size_t>> front, rest;  // (start, length) of each attribute
    for (uint32_t i = 0; i < count && !c.failed; ++i) {
        const size_t start = c.pos;
        const uint32_t nameIndex = c.u2();
        const uint32_t len = c.u4();
        c.skip(len);
        if (c.failed) return false;
        // The span includes the 6-byte header, so a 2-byte body gives a length of 8.
        const auto span = std::make_pair(start, c.pos - start);
        if (front.empty() && named(pool, nameIndex, first)) {
            front.push_back(span);
        } else {
            rest.push_back(span);
        }
    }
    if (c.failed) return false;
    // The move does not change the count, so its two bytes are copied as they stand.
    out.insert(out.end(), c.bytes.begin() + countAt, c.bytes.begin() + countAt + 2);
    for (const auto* list : {&front, &rest}) {
        for (const auto& [start, len] : *list) {
            out.insert(out.end(), c.bytes.begin() + start, c.bytes.begin() + start + len);
        }
    }
    return true;
}

bool copyMembers(Cursor& c, const Pool& pool, const char* first, std::vector<char>& out) {
    const size_t countAt = c.pos;
    const uint32_t count = c.u2();
    if (c.failed) return false;
    out.insert(out.end(), c.bytes.begin() + countAt, c.bytes.begin() + c.pos);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t start = c.pos;
        // Access flags, name index and descriptor index, two bytes each.
        c.skip(6);
        if (c.failed) return false;
        out.insert(out.end(), c.bytes.begin() + start, c.bytes.begin() + c.pos);
        if (!copyAttributes(c, pool, first, out)) return false;
    }
    return true;
}

}  // namespace

bool reorderInterpretedAttributes(const std::vector<char>& in, std::vector<char>& out) {
    out.clear();
    Cursor c(in);
    c.skip(8);
    Pool pool;
    if (!readPool(c, pool)) return false;
    c.skip(6);
    const uint32_t interfaces = c.u2();
    c.skip(2 * static_cast<size_t>(interfaces));
    if (c.failed) return false;
    out.insert(out.end(), in.begin(), in.begin() + c.pos);
    if (!copyMembers(c, pool, "ConstantValue", out)) return false;
    if (!copyMembers(c, pool, "Code", out)) return false;
    if (!copyAttributes(c, pool, "SourceFile", out)) return false;
    // Bytes left over after the class attributes also make the input unwalkable.
    return c.pos == in.size();
}
