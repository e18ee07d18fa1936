// The heap that the heap report tests share: a thread root holding a map down to a byte array, a
// JNI-global root whose class name holds markup and that dominates 150 small objects, an object
// both roots reach (so only the virtual root dominates it) and one that no root reaches.
#ifndef ZORVAK_TESTS_HEAP_FIXTURE_H
#define ZORVAK_TESTS_HEAP_FIXTURE_H

#include <string>

#include "heap_model.h"

namespace zvreport_test {

inline const char kMarkupArray[] = "<img src=x onerror=\"window.zvInjected=1\">[]";

inline zvreport::HeapObject heapObject(const std::string& description, uint64_t size, uint32_t dominator,
                                       uint32_t towardRoot, const std::string& rootKind = "") {
    zvreport::HeapObject o;
    o.description = description;
    o.shallowSize = size;
    o.dominator = dominator;
    o.towardRoot = towardRoot;
    o.rootKind = rootKind;
    return o;
}

// Retained sizes once computed: #1 1372, #2 2450, #3 1272, #4 1224, #5 1024, #6 1000, #7 16, #8 64;
// the whole heap is 3902 bytes.
inline zvreport::HeapModel heapFixture() {
    zvreport::HeapModel model;
    model.title = "fixture.zvh";
    model.objects = {
        heapObject("", 0, 0, 0),
        heapObject("java.lang.Thread", 100, 0, 0, "thread"),
        heapObject(kMarkupArray, 50, 0, 0, "JNI global"),
        heapObject("java.util.HashMap", 48, 1, 1),
        heapObject("java.util.HashMap$Node[]", 200, 3, 3),
        heapObject("java.lang.String", 24, 4, 4),
        heapObject("byte[]", 1000, 5, 5),
        heapObject("java.lang.Object", 16, 0, 2),
        heapObject("Orphan", 64, 0, 0),
    };
    for (int i = 0; i < 150; ++i) model.objects.push_back(heapObject("java.lang.Integer", 16, 2, 2));
    return model;
}

}  // namespace zvreport_test

#endif
