// libFuzzer entry of the heap fuzzer; the body is heap_body.cpp, which the tests also replay.
#include <stddef.h>
#include <stdint.h>

#include "fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzHeapSections(data, size);
}
