// The bodies of the viewer library's fuzzers, shared by the libFuzzer entries and by the test that
// replays every seed and kept regression. Each takes one input and returns 0; a fault shows as a
// sanitizer report or a trap.
#ifndef ZVNATIVE_FUZZ_BODIES_H
#define ZVNATIVE_FUZZ_BODIES_H

#include <stddef.h>
#include <stdint.h>

// A call-context tree section.
int fuzzTreeSection(const uint8_t* data, size_t size);
// Heap sections behind a header of their lengths.
int fuzzHeapSections(const uint8_t* data, size_t size);
// Three coverage streams behind a header of two lengths, merged with themselves.
int fuzzMergeInput(const uint8_t* data, size_t size);

#endif
