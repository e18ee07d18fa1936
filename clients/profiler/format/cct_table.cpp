/*
 * Converts call-tree nodes to the packed bytes of the tree section and back. The writer scales
 * amounts too large for their fields and splits each value over its node's words and bytes; the
 * reader joins the parts, swapping words from the other byte order, and undoes the scaling. Both
 * place nodes[i] as stored node i + 1, so index 0 stays free to mean no link. The reader holds
 * links to the node range; whether they form a tree is checked by checkTree in profile_file.cpp.
 */
#include "cct_table.h"

#include <cstring>

#include "ut_snapshot_format.h"

namespace zvprofile {

namespace {

// The offsets are libzvutil's definitions of the section (ut_snapshot_format.h).
constexpr size_t kNumNodes = UT_CCT_NUM_NODES, kRootNode = UT_CCT_ROOT_NODE;
constexpr size_t kSelfTimeLow = UT_CCT_SELF_TIME_LOW, kSelfTimeHigh = UT_CCT_SELF_TIME_HIGH;
constexpr size_t kHierTimeHigh = UT_CCT_HIER_TIME_HIGH, kHierTimeLow = UT_CCT_HIER_TIME_LOW;
constexpr size_t kSelfMemoryLow = UT_CCT_SELF_MEMORY_LOW, kSelfMemoryHigh = UT_CCT_SELF_MEMORY_HIGH;
constexpr size_t kHierMemoryHigh = UT_CCT_HIER_MEMORY_HIGH, kHierMemoryLow = UT_CCT_HIER_MEMORY_LOW;
constexpr size_t kMethodLow = UT_CCT_METHOD_LOW, kMethodHigh = UT_CCT_METHOD_HIGH;
constexpr size_t kParentHigh = UT_CCT_PARENT_HIGH, kParentLow = UT_CCT_PARENT_LOW;
constexpr size_t kFirstChildLow = UT_CCT_FIRST_CHILD_LOW, kFirstChildHigh = UT_CCT_FIRST_CHILD_HIGH;
constexpr size_t kSiblingHigh = UT_CCT_SIBLING_HIGH, kSiblingLow = UT_CCT_SIBLING_LOW;
constexpr size_t kCallsLow = UT_CCT_CALLS_LOW, kCallsHigh = UT_CCT_CALLS_HIGH;
constexpr size_t kFocusMark = UT_CCT_FOCUS_MARK, kRecursive = UT_CCT_RECURSIVE;

constexpr uint64_t kTimeScaled = UT_CCT_TIME_SCALED;
// The flag is a single bit, so one less is both the largest value kept as it is and the mask of
// the bits below the flag.
constexpr uint64_t kTimeLargestPlain = kTimeScaled - 1;
constexpr uint32_t kMemoryScaled = UT_CCT_MEMORY_SCALED;
constexpr uint32_t kMemoryLargestPlain = kMemoryScaled - 1;

void put16(unsigned char* at, uint32_t v) {
    uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(at, &w, 2);
}
void put32(unsigned char* at, uint32_t v) {
    std::memcpy(at, &v, 4);
}
uint32_t get16(const unsigned char* at, bool swap) {
    uint16_t w;
    std::memcpy(&w, at, 2);
    return swap ? static_cast<uint16_t>((w >> 8) | (w << 8)) : w;
}
uint32_t get32(const unsigned char* at, bool swap) {
    uint32_t w;
    std::memcpy(&w, at, 4);
    return swap ? __builtin_bswap32(w) : w;
}
void put24(unsigned char* node, size_t low, size_t high, uint32_t v) {
    put16(node + low, v & 0xFFFF);
    node[high] = static_cast<unsigned char>(v >> 16);
}
// Swapping concerns the 16-bit word alone; the high byte is a separate field and reads the same in
// either order. A word 0x2345 and a byte 0x01 give 0x012345.
uint32_t get24(const unsigned char* node, size_t low, size_t high, bool swap) {
    return get16(node + low, swap) | static_cast<uint32_t>(node[high]) << 16;
}

}  // namespace

uint64_t encodeTime(uint64_t value) {
    if (value <= kTimeLargestPlain) return value;
    // Adding 500 rounds to the nearest thousand: with the flag at bit 47, 140737488355328 is
    // stored as 140737488355 thousands and decodes to 140737488355000.
    uint64_t scaled = (value + 500) / 1000;
    // A count above the mask would run into the flag bit, so it is held at the largest one.
    if (scaled > kTimeLargestPlain) scaled = kTimeLargestPlain;
    return scaled | kTimeScaled;
}

uint64_t decodeTime(uint64_t stored) {
    return (stored & kTimeScaled) ? (stored & kTimeLargestPlain) * 1000 : stored;
}

uint32_t encodeMemory(uint64_t value) {
    if (value <= kMemoryLargestPlain) return static_cast<uint32_t>(value);
    // The first scaled amount, 8388608, becomes 8389 thousands and reads back as 8389000, so a
    // decoded amount can be above the one given.
    uint64_t scaled = (value + 500) / 1000;
    if (scaled > kMemoryLargestPlain) scaled = kMemoryLargestPlain;
    return static_cast<uint32_t>(scaled) | kMemoryScaled;
}

uint32_t decodeMemory(uint32_t stored) {
    return (stored & kMemoryScaled) ? (stored & kMemoryLargestPlain) * 1000u : stored;
}

size_t cctSectionSize(size_t count) {
    return kCctHeaderSize + kCctNodeSize * (count + 1);
}

void writeCct(unsigned char* section, const std::vector<CctNode>& nodes, uint32_t root) {
    // The caller provides cctSectionSize(nodes.size()) bytes. Clearing them first gives node 0,
    // the header's flags and focus depth and each node's unused byte their zeros, as nothing below
    // writes them.
    std::memset(section, 0, cctSectionSize(nodes.size()));
    put32(section + kNumNodes, static_cast<uint32_t>(nodes.size()));
    put32(section + kRootNode, root);
    for (size_t i = 0; i < nodes.size(); ++i) {
        const CctNode& n = nodes[i];
        unsigned char* node = section + kCctHeaderSize + kCctNodeSize * (i + 1);
        uint64_t self = encodeTime(n.selfTime), hier = encodeTime(n.hierTime);
        put32(node + kSelfTimeLow, static_cast<uint32_t>(self));
        put16(node + kSelfTimeHigh, static_cast<uint32_t>(self >> 32));
        put16(node + kHierTimeHigh, static_cast<uint32_t>(hier >> 32));
        put32(node + kHierTimeLow, static_cast<uint32_t>(hier));
        uint32_t selfMemory = encodeMemory(n.selfMemory), hierMemory = encodeMemory(n.hierMemory);
        put16(node + kSelfMemoryLow, selfMemory & 0xFFFF);
        node[kSelfMemoryHigh] = static_cast<unsigned char>(selfMemory >> 16);
        node[kHierMemoryHigh] = static_cast<unsigned char>(hierMemory >> 16);
        put16(node + kHierMemoryLow, hierMemory & 0xFFFF);
        put24(node, kMethodLow, kMethodHigh, n.method);
        put24(node, kParentLow, kParentHigh, n.parent);
        put24(node, kFirstChildLow, kFirstChildHigh, n.firstChild);
        put24(node, kSiblingLow, kSiblingHigh, n.nextSibling);
        put24(node, kCallsLow, kCallsHigh, n.calls);
        node[kFocusMark] = n.focus;
        node[kRecursive] = n.recursive ? 1 : 0;
    }
}

bool readCct(const unsigned char* section, size_t size, bool swap, std::vector<CctNode>* nodes,
             uint32_t* root, std::string* why) {
    nodes->clear();
    bool hasHeader = size >= kCctHeaderSize;
    uint32_t count = hasHeader ? get32(section + kNumNodes, swap) : 0;
    *root = hasHeader ? get32(section + kRootNode, swap) : 0;
    // Dividing the size avoids a product that could overflow, and the cast comes before adding one
    // for node 0. Two nodes need 16 + 3 * 36 = 124 bytes: at 123, 107 / 36 is 2, less than 3, and
    // the section is refused.
    bool holds = hasHeader && (size - kCctHeaderSize) / kCctNodeSize >= static_cast<size_t>(count) + 1;
    if (swap && (!holds || count < *root)) {
        *why =
            "the tree cannot be brought to this machine's byte order: it does not hold the nodes its header "
            "names";
        return false;
    }
    // Root 0 means none, so an empty tree is refused too: with a count of 0 no root can pass.
    if (!holds || *root == 0 || *root > count) {
        *why = "the section does not hold the " + std::to_string(count) +
               " nodes its header names, or the root " + std::to_string(*root) + " is not one";
        return false;
    }
    nodes->resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* node = section + kCctHeaderSize + kCctNodeSize * (i + 1);
        CctNode& n = (*nodes)[i];
        n.selfTime =
            decodeTime(get32(node + kSelfTimeLow, swap) | uint64_t(get16(node + kSelfTimeHigh, swap)) << 32);
        n.hierTime =
            decodeTime(get32(node + kHierTimeLow, swap) | uint64_t(get16(node + kHierTimeHigh, swap)) << 32);
        n.selfMemory =
            decodeMemory(get16(node + kSelfMemoryLow, swap) | uint32_t(node[kSelfMemoryHigh]) << 16);
        n.hierMemory =
            decodeMemory(get16(node + kHierMemoryLow, swap) | uint32_t(node[kHierMemoryHigh]) << 16);
        n.method = get24(node, kMethodLow, kMethodHigh, swap);
        // An id with all 24 bits set is taken as no method, like 0.
        if (n.method == kCctLargest24) n.method = 0;
        n.parent = get24(node, kParentLow, kParentHigh, swap);
        n.firstChild = get24(node, kFirstChildLow, kFirstChildHigh, swap);
        n.nextSibling = get24(node, kSiblingLow, kSiblingHigh, swap);
        n.calls = get24(node, kCallsLow, kCallsHigh, swap);
        n.focus = node[kFocusMark];
        n.recursive = node[kRecursive] != 0;
        // Later code indexes nodes with these links unchecked, so each must be 0 or a node's
        // number. For a recursive node firstChild is its owner, held to the same range.
        for (uint32_t link : {n.parent, n.firstChild, n.nextSibling}) {
            if (link > count) {
                *why = "node " + std::to_string(link) + " is outside the tree";
                nodes->clear();
                return false;
            }
        }
    }
    return true;
}

}  // namespace zvprofile
