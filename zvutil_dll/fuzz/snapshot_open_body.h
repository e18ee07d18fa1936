// One fuzz input as a snapshot file: opened for writing and as a view, every section read, converted
// when foreign, and walked when it is a record stream. Shared by the libFuzzer target and the
// regression test. False, with the reason in *what, when the library broke a promise (a section
// outside the file, a view that changed it); crashes and sanitizer reports are the other failures.
#ifndef ZVUTIL_FUZZ_SNAPSHOT_OPEN_BODY_H
#define ZVUTIL_FUZZ_SNAPSHOT_OPEN_BODY_H

#include <stddef.h>
#include <stdint.h>

#include <string>

bool fuzzSnapshotOpen(const uint8_t* data, size_t size, std::string* what);

#endif
