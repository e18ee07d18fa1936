// A heap snapshot as the heap report sees it, independent of any file format: the objects with
// their sizes and descriptions, the dominator tree (each object's immediate dominator) and, for
// every object, the next object on a path to a GC root. Built by the snapshot loader or a test, then
// only read; plain data, safe to read from any thread once built.
#ifndef ZORVAK_REPORT_HEAP_MODEL_H
#define ZORVAK_REPORT_HEAP_MODEL_H

#include <cstdint>
#include <string>
#include <vector>

namespace zvreport {

struct HeapObject {
    std::string description;  // what the object is, e.g. java.lang.String or int[]
    uint64_t shallowSize = 0;
    uint64_t retainedSize = 0;  // its own size and that of every object it dominates
    uint32_t dominator = 0;     // immediate dominator; 0 is the virtual root above every GC root
    uint32_t towardRoot = 0;    // an object referring to this one on a shortest path to a GC root; 0 for
                                // a root and for an object that no root reaches
    std::string rootKind;       // non-empty for a GC root: what holds it, e.g. "JNI global"
};

struct HeapModel {
    std::string title;                // e.g. the snapshot's file name
    std::vector<HeapObject> objects;  // objects[0] is the virtual root, not an object
};

// Checks that dominators and paths toward roots name objects of the model and never run in a circle;
// false with the first fault in error.
bool validateHeap(const HeapModel& model, std::string* error);

// Sets every object's retained size from the shallow sizes and the dominators (objects[0] gets the
// whole heap); false, changing nothing, when the model does not validate.
bool computeRetainedSizes(HeapModel& model, std::string* error);

}  // namespace zvreport

#endif
