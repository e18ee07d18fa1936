// What the snapshot container needs of files beyond its exported platform layer: a private view of a
// file, growing a mapped file, and the length of an open file. Each call works on one handle; handles are not
// shared between threads.
#ifndef ZVUTIL_MAPPED_FILE_H
#define ZVUTIL_MAPPED_FILE_H

#include <stdint.h>

#include "ut_snapshot.h"

namespace zvutil {

// Opens path read-only and maps it privately, copy-on-write; null with the last-error text set.
UT_FileHandle* openFileView(const char* path);
// Appends extra zero bytes to a mapped read-write file and maps its new length; false with the
// last-error text set (the handle keeps its old mapping).
bool extendMappedFile(UT_FileHandle* handle, uint64_t extra);
// Writes size bytes at offset of the handle's file with plain I/O (the mapping sees them); false with
// the last-error text set.
bool writeAt(UT_FileHandle* handle, uint64_t offset, const void* data, size_t size);
// The current length of the file open on fd; false with the last-error text set.
bool fileLength(int fd, uint64_t* length);
// The path with every backslash turned into a slash, in buffer (size bytes); null when it does not fit.
const char* platformPath(const char* path, char* buffer, size_t size);

}  // namespace zvutil

#endif
