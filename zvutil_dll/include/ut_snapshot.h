/* Snapshot container files: building a header, creating, naming, opening, mapping, reading,
   converting and closing files of the layout in ut_snapshot_format.h. Files are addressed by file ids
   1 to 50 into one process-wide open-file table; section addresses point into the file's mapping and
   stay valid until the file is closed. The table, the name buffer, the unnamed-snapshot counter and
   the last-error text are unguarded: callers serialise their use of these functions in a process.
   Failing functions return 0 or null after setting the last-error text (UT_ErrorMessage). */
#ifndef UT_SNAPSHOT_H
#define UT_SNAPSHOT_H

#include <stddef.h>
#include <stdint.h>

#include "ut_snapshot_format.h"
#include "zvutil_export.h"

ZVUTIL_BEGIN_DECLS

#define UT_MAX_OPEN_FILES 50
#define UT_SNAPSHOT_NAME_SIZE 1024
#define UT_GRAB_FILE_ATTEMPTS 10
#define UT_MAX_SNAPSHOT_COUNTER 9999

/* A header under construction: the file header, then its entries in this machine's order, each with
   the address of the section's source data (null: the space is only reserved). reserved counts the
   entries filled so far and size adds up their sizes. */
typedef struct UT_MemorySection {
    UT_SectionEntry entry;
    const void* source;
} UT_MemorySection;

typedef struct UT_MemoryHeader {
    UT_SnapshotHeader header;
    UT_MemorySection sections[]; /* number_sections of them */
} UT_MemoryHeader;

/* Building and writing. */
ZVUTIL_EXPORT UT_MemoryHeader* UT_NewHeader(uint32_t numberOfSections);
/* Fills the next entry (name copied, at most 12 bytes) and returns the new total size; 0 when the
   header is full or the total would not fit its 32-bit field. */
ZVUTIL_EXPORT uint32_t UT_AddSectionInfo(UT_MemoryHeader* header, uint32_t endian, uint32_t type,
                                         uint32_t version, const char* name, uint32_t size,
                                         const void* source);
/* The total size when every entry is filled, each has a size or a source, and the sizes add up;
   otherwise 0. */
ZVUTIL_EXPORT uint32_t UT_CommitHeader(const UT_MemoryHeader* header);
ZVUTIL_EXPORT void UT_FreeHeader(UT_MemoryHeader* header);
/* The first entry of that type, or null. */
ZVUTIL_EXPORT UT_MemorySection* UT_GetSectionInfo(UT_MemoryHeader* header, uint32_t type);
/* Writes the header and every entry as they go into a file: each entry's words in the byte order its
   endian field names, its last word 0. */
ZVUTIL_EXPORT void UT_MemCpyRealHeader(void* destination, const UT_MemoryHeader* header);

/* Creates path exclusively (mode 0666 less the file-creation mask) and returns its file id. */
ZVUTIL_EXPORT int UT_LockFile(const char* path);
/* Lays out, sizes, maps and writes the file of a locked file id; returns the file id. */
ZVUTIL_EXPORT int UT_CreateGenericSnapshot(int fileid, UT_MemoryHeader* header);
/* The standard four sections from data (back to back): "SymbolTable" (size0), "CCT Node" (kind 1,
   size1, space only) or "Method Data" (size1), "Line Info" (size2) and an empty "Viewer Info". Every
   entry names this machine's byte order. Returns the file id. */
ZVUTIL_EXPORT int UT_createSnapshot(int kind, int fileid, const void* data, uint32_t size0, uint32_t size1,
                                    uint32_t size2);
/* Creates path exclusively with exactly these bytes, mapped; returns the file id. */
ZVUTIL_EXPORT int UT_CreateFile(const char* path, const void* data, size_t length);
/* Replaces the "Viewer Info" section's bytes (the file grows as needed) and its sizes; 1. Refused when
   the section is not the last one in the file, or the file is open only as a view. */
ZVUTIL_EXPORT int UT_WriteViewerInfoToFile(int fileid, const void* data, uint32_t length);
/* Finds a free name in dir (null: the current directory) for a snapshot of that kind (".zvc" for 3,
   ".zvh" for 2, ".zvp" otherwise) and creates it; returns the name (the name buffer) and stores the
   file id. */
ZVUTIL_EXPORT char* UT_GrabFile(const char* dir, const char* name, const char* preferred, int* fileid,
                                int kind, int exactFirst);
/* The next name dir/base[_counter]ext that names no file, in the name buffer (valid until the next
   call); null when it would not fit the buffer. Ends the process when the counter passes 9999. */
ZVUTIL_EXPORT char* UT_MakeSnapshotName(const char* dir, const char* base, const char* ext, int* counter,
                                        int exactFirst);

/* Opening and reading. */
/* Opens and maps a snapshot (extended by extra bytes when extra is not 0), bringing a foreign header
   to this machine's order in the file; refuses a file whose header, table or sections do not lie
   inside it, and one whose identifier has no bit of mask. Returns the file id. */
ZVUTIL_EXPORT int UT_OpenFile(const char* path, uint32_t extra, uint32_t mask);
/* As UT_OpenFile, but the file is opened read-only and mapped privately: conversions change this
   process's view only, never the file. */
ZVUTIL_EXPORT int UT_OpenFileView(const char* path, uint32_t mask);
/* "Viewer Info": a new heap buffer with the section read from the file (1 byte when empty), the
   caller's to free. Any other type: the section's address in the mapping. */
ZVUTIL_EXPORT void* UT_Read(int fileid, uint32_t type);
/* As UT_Read; a failure's text becomes "Could not read file." and the system's text. */
ZVUTIL_EXPORT void* UT_ReadFile(int fileid, uint32_t type);
/* The section's size_tab, or -1. */
ZVUTIL_EXPORT int64_t UT_FileSize(int fileid, uint32_t type);
ZVUTIL_EXPORT UT_SnapshotHeader* UT_FileHeaderInfo(int fileid);
ZVUTIL_EXPORT int UT_GetFileHeaderInfo(int fileid, uint32_t* magic, uint32_t* identifier, uint32_t* time,
                                       uint32_t* size, uint32_t* numberOfSections);
/* The first entry of that type in the mapping (whatever its byte order), or null. */
ZVUTIL_EXPORT UT_SectionEntry* UT_FileSectionInfo(int fileid, uint32_t type);
/* The entry's fields in this machine's order (endian as stored) and its 12 name bytes; 1. */
ZVUTIL_EXPORT int UT_GetFileSectionInfo(int fileid, uint32_t type, uint32_t* endian, uint32_t* version,
                                        uint32_t* offset, uint32_t* size, char name[UT_SECTION_NAME_SIZE]);
/* 1 when a header whose magic is stored as this word is foreign. */
ZVUTIL_EXPORT int UT_CheckMagicEndian(uint32_t storedMagic);
/* 1 when the entry is foreign. */
ZVUTIL_EXPORT int UT_CheckSectionEndian(const UT_SectionEntry* entry);
/* 1 when that section's entry is foreign; 0 also when there is none. */
ZVUTIL_EXPORT int UT_FileCheckSectionEndian(int fileid, uint32_t type);
/* Brings a foreign entry to this machine's order in place (the caller converts the data first); 1, also
   when nothing changed; 0 when there is no such section. */
ZVUTIL_EXPORT int UT_FileConvertSectionEndian(int fileid, uint32_t type);
/* Unmaps and closes the file; the file id is free again even when that fails (0). */
ZVUTIL_EXPORT int UT_CloseFile(int fileid);
/* With a new path other than the file's own: copies the file there. Otherwise marks it kept; 1. */
ZVUTIL_EXPORT int UT_KeepFile(int fileid, const char* newPath);
/* Print a header (with its entries) or one entry to standard output, as stored. */
ZVUTIL_EXPORT void UT_DumpHeader(const UT_SnapshotHeader* header);
ZVUTIL_EXPORT void UT_DumpSection(const UT_SectionEntry* entry);

/* The platform layer under the functions above. Paths have backslashes turned into slashes first;
   descriptors it opens are never 0, 1 or 2. */
typedef struct UT_FileHandle {
    int fd;
    void* view;    /* the mapping, null while nothing is mapped */
    size_t length; /* the mapped length */
    int writable;  /* 0 for a private read-only view */
} UT_FileHandle;

ZVUTIL_EXPORT UT_FileHandle* RealLockFile(const char* path);
ZVUTIL_EXPORT UT_FileHandle* UT_RealOpenFile(const char* path, uint32_t extra);
/* Extends a locked file to length and maps it shared, read-write; 1 or 0. */
ZVUTIL_EXPORT int UT_RealCreateSnapshot(UT_FileHandle* handle, uint64_t length);
/* Unmaps, closes and frees the handle; 1, or 0 (with a message unless quiet). */
ZVUTIL_EXPORT int UT_RealCloseFile(UT_FileHandle* handle, int quiet);
ZVUTIL_EXPORT int UT_Copy(const char* from, const char* to);
/* Plain descriptor I/O; reads, writes and seeks on descriptors 0 to 2 do nothing and succeed. */
ZVUTIL_EXPORT int UT_OpenFile_md(const char* path); /* descriptor, or -1 */
ZVUTIL_EXPORT int UT_PositionFile_md(int fd, uint64_t offset);
ZVUTIL_EXPORT int UT_ReadFile_md(int fd, void* buffer, size_t n);
ZVUTIL_EXPORT int UT_WriteFile_md(int fd, const void* buffer, size_t n);
ZVUTIL_EXPORT int UT_CloseFile_md(int fd);
ZVUTIL_EXPORT int UT_FlushViewFile(int fileid);
ZVUTIL_EXPORT int UT_KeepSame(int fileid);

ZVUTIL_END_DECLS

#endif
