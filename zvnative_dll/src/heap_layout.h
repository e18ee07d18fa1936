// Layout of the heap snapshot sections as the viewer library reads them. All but the field symbols are
// arrays of 32-bit words in the machine's order once converted (heapSectionConvertEndian).
//
// Object table: elements of 10 words; element 0 is not an object. Word 0: type code in the low bits and
//   three mark bits on top (used by the graph searches); word 5: number of referrers; word 6: their start
//   in the referrer sequence; word 7: number of references; word 8: their start in the reference
//   sequence or, for types other than 1 to 4, the one object the element refers to (0: none).
//   Elements come in runs of equal type.
// Information: word 0 the largest number of referrers, word 1 the largest object size.
// Instance, reference, referrer and frame sequences: object (or frame) indexes at start + position;
//   a reference of 0 is a null reference.
// Stack traces: elements of 3 words. Frames: elements of 2 words.
// Field table: one element of 5 words per class index from 10 up (element = class index - 10): static
//   names' offset in the field symbols, static count, instance names' offset, instance count, the
//   superclass's element (0: none, -1: element 0).
// Field symbols: bytes; an entry is one skipped byte, the name and the type, each NUL-terminated.
// Heap checkpoints: word 0, word 1 = n, n words; a count m and m pairs; a count k and k pairs.
#ifndef ZVNATIVE_HEAP_LAYOUT_H
#define ZVNATIVE_HEAP_LAYOUT_H

#include <stdint.h>

namespace zvnative {
namespace heap {

constexpr uint32_t kObjectWords = 10;
constexpr uint32_t kTypeWord = 0;
constexpr uint32_t kReferrerCountWord = 5;
constexpr uint32_t kReferrerStartWord = 6;
constexpr uint32_t kReferenceCountWord = 7;
constexpr uint32_t kReferenceStartWord = 8;  // or the one referred object

constexpr uint32_t kMarkBits = 0xE0000000;
constexpr uint32_t kTypeMask = ~kMarkBits;

constexpr uint32_t kStackTraceWords = 3;
constexpr uint32_t kFrameWords = 2;

constexpr uint32_t kFieldElementWords = 5;
constexpr uint32_t kStaticOffsetWord = 0;
constexpr uint32_t kStaticCountWord = 1;
constexpr uint32_t kInstanceOffsetWord = 2;
constexpr uint32_t kInstanceCountWord = 3;
constexpr uint32_t kSuperclassWord = 4;
constexpr int32_t kFirstFieldClass = 10;  // class index of field-table element 0
constexpr int32_t kSuperclassElementZero = -1;

constexpr uint32_t kInfoMaxReferrersWord = 0;
constexpr uint32_t kInfoMaxObjectSizeWord = 1;

// Object type codes the native code knows.
inline bool isOrdinary(uint32_t type) {
    return type >= 1 && type <= 3;
}
inline bool isRoot(uint32_t type) {
    return type == 4 || (type >= 7 && type <= 14);
}
inline bool hasReferenceList(uint32_t type) {
    return type >= 1 && type <= 4;
}
constexpr uint32_t kNoReferencesType = 3;

}  // namespace heap
}  // namespace zvnative

#endif
