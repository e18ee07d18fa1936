/*
 * Keeps one process-wide reference, 0 until setLastCCT stores another.
 */
#include "last_cct.h"

namespace zvnative {
namespace {
int32_t lastTree = 0;
}

void setLastCCT(int32_t reference) {
    lastTree = reference;
}

int32_t lastCCT() {
    return lastTree;
}

}  // namespace zvnative
