// The heap snapshot (.zvh) as the heap report reads it. The viewer library defines the words it reads
// itself (zvnative_dll/src/heap_layout.h) and the viewer's FileReader class the section types; this
// header adds, once for every writer and reader, the words that only a viewer reads.
//
// Sections: those of FileReader (numbers below) and, optionally, 1 "SymbolTable", whose class
// records name the classes that object word 1 refers to by their record id. Without it, classes show
// by number.
//
// Object table element, ten 32-bit words in the section's byte order ([n]: read by the viewer library):
//   [0] type code, with the library's mark bits above it
//    1  class index: the id of the object's class record (an array's class is its array class); 0: none
//    2  shallow size in bytes
//    3  array length in elements for types 2 and 3, else 0
//    4  the stack-trace element of the allocation site, 0: none
//   [5] referrer count          [6] referrer start in the referrer sequence
//   [7] reference count         [8] reference start in the reference sequence, or for roots of types
//                                   7 to 14 the one object the root holds (0: none)
//    9  reserved, 0
//
// Type codes (the library knows 1 to 3 as objects, 3 without references, and 4 and 7 to 14 as roots):
//    1 instance   2 object array   3 primitive array   4 class, a root through its static fields
//    5, 6 reserved: neither objects nor roots, not shown
//    7 JNI global   8 JNI local   9 Java frame   10 native stack   11 system class   12 thread block
//   13 busy monitor   14 other root (a root for paths, not below the virtual root of the dominator tree)
// Element 0 is not an object; elements come in runs of equal type code.
#ifndef ZORVAK_REPORT_HEAP_SNAPSHOT_FORMAT_H
#define ZORVAK_REPORT_HEAP_SNAPSHOT_FORMAT_H

#include <cstdint>

namespace zvheap {

// Section types, as the viewer's FileReader gives them.
enum : uint32_t {
    kObjectSection = 5,
    kInfoSection = 6,
    kInstanceSeqSection = 7,
    kReferenceSeqSection = 8,
    kReferrerSeqSection = 9,
    kStackTraceSection = 10,
    kFrameSeqSection = 11,
    kFrameSection = 12,
    kFieldTableSection = 13,
    kFieldSymbolSection = 14,
    kHeapCheckpointSection = 16,
};

// The viewer's own object words.
constexpr uint32_t kClassWord = 1;
constexpr uint32_t kSizeWord = 2;
constexpr uint32_t kArrayLengthWord = 3;
constexpr uint32_t kStackTraceWord = 4;

enum : uint32_t {
    kInstance = 1,
    kObjectArray = 2,
    kPrimitiveArray = 3,
    kClassObject = 4,
    kFirstRootEntry = 7,
    kLastRootEntry = 14,
};

// What holds a root, for types 4 and 7 to 14; null for other types.
inline const char* rootKindName(uint32_t type) {
    static const char* const kNames[] = {"JNI global",   "JNI local",    "Java frame",   "native stack",
                                         "system class", "thread block", "busy monitor", "other root"};
    if (type == kClassObject) return "class statics";
    if (type >= kFirstRootEntry && type <= kLastRootEntry) return kNames[type - kFirstRootEntry];
    return nullptr;
}

}  // namespace zvheap

#endif
