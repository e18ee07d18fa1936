/*
 * Keeps the table that maps small file ids to open snapshot files and gives access to the header
 * and section table inside a mapping. An id is found with freeFileId, filled by takeFileId and
 * released by clearFileId; finding an id does not reserve it. The mapped functions do no checking
 * of their own, so they need an entry that has passed mappedFile.
 */
#include "open_files.h"

#include <stdlib.h>
#include <string.h>

#include "error_report.h"
#include "section_entry.h"

namespace zvutil {

OpenFile OpenFiles[UT_MAX_OPEN_FILES + 1];

int freeFileId() {
    for (int id = 1; id <= UT_MAX_OPEN_FILES; ++id) {
        if (OpenFiles[id].handle == nullptr) return id;
    }
    reportError("Already have maximum %d files open", UT_MAX_OPEN_FILES);
    return 0;
}

OpenFile* usedFile(int fileid) {
    if (fileid < 1 || fileid > UT_MAX_OPEN_FILES || OpenFiles[fileid].handle == nullptr) return nullptr;
    return &OpenFiles[fileid];
}

OpenFile* mappedFile(int fileid) {
    OpenFile* file = usedFile(fileid);
    if (file == nullptr || file->viewBase == nullptr || file->handle->length < UT_SNAPSHOT_HEADER_SIZE)
        return nullptr;
    return file;
}

bool takeFileId(int fileid, UT_FileHandle* handle, const char* path) {
    // The copy is made before the entry is touched, so a failure leaves the id free.
    char* name = strdup(path);
    if (name == nullptr) {
        reportSystemError("Out of memory");
        return false;
    }
    OpenFiles[fileid] = OpenFile{handle->view, handle, handle->view, name, 0};
    return true;
}

// Frees only the name; the handle and its mapping are not released here.
void clearFileId(int fileid) {
    free(OpenFiles[fileid].name);
    OpenFiles[fileid] = OpenFile{};
}

const UT_SnapshotHeader* mappedHeader(const OpenFile& file) {
    return static_cast<const UT_SnapshotHeader*>(file.viewBase);
}

UT_SectionEntry* mappedEntries(const OpenFile& file) {
    return reinterpret_cast<UT_SectionEntry*>(static_cast<unsigned char*>(file.viewBase) +
                                              UT_SNAPSHOT_HEADER_SIZE);
}

uint32_t mappedEntryCount(const OpenFile& file) {
    const uint64_t room = (file.handle->length - UT_SNAPSHOT_HEADER_SIZE) / UT_SECTION_ENTRY_SIZE;
    const uint32_t count = mappedHeader(file)->number_sections;
    // The cast loses nothing, because room is chosen only when it is no larger than the 32-bit
    // count.
    return count < room ? count : (uint32_t)room;
}

UT_SectionEntry* mappedEntry(const OpenFile& file, uint32_t type) {
    return const_cast<UT_SectionEntry*>(findSectionEntry(mappedEntries(file), mappedEntryCount(file), type));
}

}  // namespace zvutil
