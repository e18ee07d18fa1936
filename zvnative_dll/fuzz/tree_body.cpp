// The tree fuzzer: a call-context tree section of any bytes, checked, walked, focused, recomputed and
// converted; nothing may read or write outside the section, and no walk may hang.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "cct_layout.h"
#include "fuzz_bodies.h"
#include "new_cct.h"
#include "zvnative.h"

int fuzzTreeSection(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    NewCCT tree(bytes.data(), bytes.size());
    tree.CheckCCT();
    uint32_t root = tree.rootNode();
    tree.calcData(root);
    tree.excludeByFocus(root, 7);
    tree.setFocusDepth(tree.focusDepth() + 1);
    tree.includeByFocus(1);
    tree.calcData(1);
    tree.decrementCounters();
    tree.setFlags(tree.flags() | zvnative::cct::kDirtyFlag);
    tree.clearFocus();
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t index = size > i ? data[i] : i;
        if (!tree.isNode(index)) continue;
        tree.selfTime(index);
        tree.hierMemory(index);
        tree.methodID(index);
        tree.CheckNode(index);
    }
    std::vector<uint8_t> foreign(data, data + size);
    if (CCTConvertEndian(foreign.data(), int32_t(foreign.size())) == 1) {
        NewCCT converted(foreign.data(), foreign.size());
        converted.CheckCCT();
    }
    return 0;
}
