// The open-file table: file ids 1 to 50 index it, entry 0 is unused. An entry is free (no handle),
// locked (handle and name, nothing mapped), or mapped (view base and data view set). Process-wide and
// unguarded: callers serialise their use of the container functions.
#ifndef ZVUTIL_OPEN_FILES_H
#define ZVUTIL_OPEN_FILES_H

#include "ut_snapshot.h"

namespace zvutil {

struct OpenFile {
    void* viewBase;         // the mapping's start (the header)
    UT_FileHandle* handle;  // null marks a free entry
    void* dataView;         // the mapping as writers see it; equal to viewBase once mapped
    char* name;             // owned copy of the file's path
    int keep;               // set by UT_KeepFile
};

extern OpenFile OpenFiles[UT_MAX_OPEN_FILES + 1];

// The lowest free id, or 0 with "Already have maximum 50 files open".
int freeFileId();
// The entry of an id that is in use, or null.
OpenFile* usedFile(int fileid);
// The entry of an id whose file is mapped with at least a header, or null.
OpenFile* mappedFile(int fileid);
// Takes the id for a handle and a copy of its path; false (the handle is the caller's) without memory.
bool takeFileId(int fileid, UT_FileHandle* handle, const char* path);
void clearFileId(int fileid);
// The mapped header, its table and the number of entries in it, held to what the mapping can hold
// (the table's extent was checked when the file was opened or written; this guards against a count
// changed since through the mapping).
const UT_SnapshotHeader* mappedHeader(const OpenFile& file);
UT_SectionEntry* mappedEntries(const OpenFile& file);
uint32_t mappedEntryCount(const OpenFile& file);
// The first entry of that type, or null.
UT_SectionEntry* mappedEntry(const OpenFile& file, uint32_t type);

}  // namespace zvutil

#endif
