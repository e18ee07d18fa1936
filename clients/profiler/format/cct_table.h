// The call-context tree section of a profile ("CCT Node", section type 3), as the viewer library reads
// it, for the profiler that writes it; the offsets are libzvutil's (ut_snapshot_format.h).
//
// A 16-byte header, then nodes 0 to N of 36 bytes each, node i at 16 + 36 i; node 0 exists but index 0
// means "none" in every link. Header: 0 flags (bit 0 dirty), 4 N, 8 root index, 12 focus depth.
// Node (offset: width field):
//    0: 4 self time, low 32 bits          4: 2 self time, high 16 bits
//    6: 2 hier time, high 16 bits         8: 4 hier time, low 32 bits
//   12: 2 self memory, low 16 bits       14: 1 self memory, high 8 bits
//   15: 1 hier memory, high 8 bits       16: 2 hier memory, low 16 bits
//   18: 2 method id, low 16 bits         20: 1 method id, high 8 bits
//   21: 1 parent, high 8 bits            22: 2 parent, low 16 bits
//   24: 2 first child (a recursive node: its owner), low 16 bits
//   26: 1 the same, high 8 bits          27: 1 next sibling, high 8 bits
//   28: 2 next sibling, low 16 bits      30: 2 number of calls, low 16 bits
//   32: 1 number of calls, high 8 bits   33: 1 focus mark   34: 1 recursive flag   35: unused
// Links, method ids and calls are 24-bit. Times are 48-bit: with bit 47 set the other 47 bits count
// thousands. Memory amounts are 24-bit: with bit 23 set the other 23 bits count thousands. The
// multi-byte words are in the byte order the section's entry names. Plain functions; no state.
#ifndef ZVPROFILE_CCT_TABLE_H
#define ZVPROFILE_CCT_TABLE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "ut_snapshot_format.h"

namespace zvprofile {

struct CctNode {
    uint64_t selfTime = 0, hierTime = 0;      // processor cycles
    uint32_t selfMemory = 0, hierMemory = 0;  // bytes
    uint32_t method = 0;                      // symbol table method id; 0: none (the root)
    uint32_t parent = 0, firstChild = 0, nextSibling = 0;
    uint32_t calls = 0;
    uint8_t focus = 0;
    bool recursive = false;

    // The first child as the tree has it: none for a recursive node, whose field names its owner.
    uint32_t firstChildInTree() const { return recursive ? 0 : firstChild; }
};

// The class of the methods that name the threads, the root's children.
inline constexpr char kThreadClass[] = "<thread>";

constexpr size_t kCctHeaderSize = UT_CCT_HEADER_SIZE;
constexpr size_t kCctNodeSize = UT_CCT_NODE_SIZE;
constexpr uint32_t kCctLargest24 = UT_CCT_LARGEST_24;

// The stored forms: values up to the largest unscaled one stay, larger ones count thousands (rounded);
// decoding gives back the value, or a multiple of 1000 for a scaled one.
uint64_t encodeTime(uint64_t value);
uint64_t decodeTime(uint64_t stored);
uint32_t encodeMemory(uint64_t value);
uint32_t decodeMemory(uint32_t stored);

// The section's size for nodes 1..count (node 0 included).
size_t cctSectionSize(size_t count);

// Writes the header and nodes[0..] as nodes 1..N (nodes[i] is node i + 1; links use those indexes) in
// this machine's byte order. Values beyond their fields must have been refused by the caller.
void writeCct(unsigned char* section, const std::vector<CctNode>& nodes, uint32_t root);

// Reads a section of size bytes, with its words byte-swapped when swap is set; nodes[i] is node i + 1.
// False with why set when the header is cut, names nodes the section does not hold or a root that is
// none of them, or a node links to a node outside the tree.
bool readCct(const unsigned char* section, size_t size, bool swap, std::vector<CctNode>* nodes,
             uint32_t* root, std::string* why);

}  // namespace zvprofile

#endif
