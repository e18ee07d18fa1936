// libFuzzer entry of the tree fuzzer; the body is tree_body.cpp, which the tests also replay.
#include <stddef.h>
#include <stdint.h>

#include "fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzTreeSection(data, size);
}
