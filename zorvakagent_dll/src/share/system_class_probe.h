// The early system-class test: reads a class's own name with the class-file library, under a
// recovery point of our own so that a class the library cannot read is reported, never a crash.
// Callable from any thread: libkodex keeps its state per thread.
#ifndef ZV_SYSTEM_CLASS_PROBE_H
#define ZV_SYSTEM_CLASS_PROBE_H

#include <cstddef>
#include <cstdint>

// Copies the class's internal name into name (truncated texts are refused). False when the bytes
// cannot be read as a class or the name does not fit.
bool readClassName(const uint8_t* bytes, int32_t length, char* name, size_t capacity);

#endif
