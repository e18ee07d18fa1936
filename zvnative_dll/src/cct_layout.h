// Layout of the call-context tree section (type 3): a 16-byte header, then nodes 0 to N of 36 bytes,
// node i at 16 + 36 * i. Index 0 means "none" in every link. The multi-byte words are in the machine's
// order once the section is converted (CCTConvertEndian); readers and writers use these offsets only,
// which name libzvutil's definitions in ut_snapshot_format.h.
//
// Header:  0 flags (bit 0: dirty)   4 N, the highest node index   8 root index   12 focus depth
//
// Node (offset: width, field):
//    0: 4 self time, low 32 bits          4: 2 self time, high 16 bits
//    6: 2 hier time, high 16 bits         8: 4 hier time, low 32 bits
//   12: 2 self memory, low 16 bits       14: 1 self memory, high 8 bits
//   15: 1 hier memory, high 8 bits       16: 2 hier memory, low 16 bits
//   18: 2 method id, low 16 bits         20: 1 method id, high 8 bits
//   21: 1 parent, high 8 bits            22: 2 parent, low 16 bits
//   24: 2 first child or recursive owner, low 16 bits
//   26: 1 the same, high 8 bits          27: 1 next sibling, high 8 bits
//   28: 2 next sibling, low 16 bits      30: 2 number of calls, low 16 bits
//   32: 1 number of calls, high 8 bits   33: 1 focus mark
//   34: 1 recursive flag (the first-child field then names the owner)   35: not read
//
// Times are 48 bits: bit 47 set means the other 47 bits count thousands. Memory amounts are 24 bits:
// bit 23 set means the other 23 bits count thousands. Links, method id and calls are 24-bit unsigned.
#ifndef ZVNATIVE_CCT_LAYOUT_H
#define ZVNATIVE_CCT_LAYOUT_H

#include <stddef.h>
#include <stdint.h>

#include "ut_snapshot_format.h"
#include "word_access.h"

namespace zvnative {
namespace cct {

// The offsets are libzvutil's, the one definition of the snapshot formats.
constexpr size_t kFlags = UT_CCT_FLAGS;
constexpr size_t kNumNodes = UT_CCT_NUM_NODES;
constexpr size_t kRootNode = UT_CCT_ROOT_NODE;
constexpr size_t kFocusDepth = UT_CCT_FOCUS_DEPTH;
constexpr size_t kHeaderSize = UT_CCT_HEADER_SIZE;
constexpr size_t kNodeSize = UT_CCT_NODE_SIZE;

constexpr uint32_t kDirtyFlag = UT_CCT_DIRTY_FLAG;

constexpr size_t kSelfTimeLow = UT_CCT_SELF_TIME_LOW;
constexpr size_t kSelfTimeHigh = UT_CCT_SELF_TIME_HIGH;
constexpr size_t kHierTimeHigh = UT_CCT_HIER_TIME_HIGH;
constexpr size_t kHierTimeLow = UT_CCT_HIER_TIME_LOW;
constexpr size_t kSelfMemoryLow = UT_CCT_SELF_MEMORY_LOW;
constexpr size_t kSelfMemoryHigh = UT_CCT_SELF_MEMORY_HIGH;
constexpr size_t kHierMemoryHigh = UT_CCT_HIER_MEMORY_HIGH;
constexpr size_t kHierMemoryLow = UT_CCT_HIER_MEMORY_LOW;
constexpr size_t kMethodLow = UT_CCT_METHOD_LOW;
constexpr size_t kMethodHigh = UT_CCT_METHOD_HIGH;
constexpr size_t kParentHigh = UT_CCT_PARENT_HIGH;
constexpr size_t kParentLow = UT_CCT_PARENT_LOW;
constexpr size_t kFirstChildLow = UT_CCT_FIRST_CHILD_LOW;
constexpr size_t kFirstChildHigh = UT_CCT_FIRST_CHILD_HIGH;
constexpr size_t kSiblingHigh = UT_CCT_SIBLING_HIGH;
constexpr size_t kSiblingLow = UT_CCT_SIBLING_LOW;
constexpr size_t kCallsLow = UT_CCT_CALLS_LOW;
constexpr size_t kCallsHigh = UT_CCT_CALLS_HIGH;
constexpr size_t kFocusMark = UT_CCT_FOCUS_MARK;
constexpr size_t kRecursive = UT_CCT_RECURSIVE;

// The words a byte-order conversion swaps in each node; single bytes stay.
constexpr size_t kNodeWords32[] = {kSelfTimeLow, kHierTimeLow};
constexpr size_t kNodeWords16[] = {kSelfTimeHigh, kHierTimeHigh,  kSelfMemoryLow, kHierMemoryLow, kMethodLow,
                                   kParentLow,    kFirstChildLow, kSiblingLow,    kCallsLow};

constexpr uint32_t kNoMethod = UT_CCT_NO_METHOD;  // a method id that reads as 0
constexpr uint32_t kMax24 = UT_CCT_LARGEST_24;

// Scaled forms: the flag bit and the largest value stored as it is.
constexpr uint64_t kTimeScaled = UT_CCT_TIME_SCALED;
constexpr uint64_t kTimeLargestPlain = kTimeScaled - 1;
constexpr uint32_t kMemoryScaled = UT_CCT_MEMORY_SCALED;
constexpr uint32_t kMemoryLargestPlain = kMemoryScaled - 1;

// The 24-bit fields: a 16-bit word and a separate high byte.
inline uint32_t load24(const uint8_t* node, size_t low, size_t high) {
    return load16(node + low) | uint32_t(node[high]) << 16;
}

inline void store24(uint8_t* node, size_t low, size_t high, uint32_t value) {
    store16(node + low, static_cast<uint16_t>(value));
    node[high] = static_cast<uint8_t>(value >> 16);
}

// The 48-bit time fields as stored (flag included).
inline uint64_t load48(const uint8_t* node, size_t low, size_t high) {
    return load32(node + low) | uint64_t(load16(node + high)) << 32;
}

inline void store48(uint8_t* node, size_t low, size_t high, uint64_t value) {
    store32(node + low, static_cast<uint32_t>(value));
    store16(node + high, static_cast<uint16_t>(value >> 32));
}

}  // namespace cct
}  // namespace zvnative

#endif
