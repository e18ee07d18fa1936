// Creating snapshot files, replacing their viewer information, keeping and closing them.
#include <stdint.h>
#include <string.h>

#include "error_report.h"
#include "mapped_file.h"
#include "open_files.h"
#include "section_entry.h"
#include "ut_endian.h"
#include "ut_error.h"
#include "ut_snapshot.h"

using zvutil::OpenFile;
using zvutil::reportError;

namespace {

uint64_t roundUp8(uint64_t n) {
    return (n + (UT_SECTION_ALIGNMENT - 1)) & ~(uint64_t)(UT_SECTION_ALIGNMENT - 1);
}

// Stores every entry's offset and gives the file's length; 0 when an offset or the length would not
// fit the 32-bit fields that carry them.
uint64_t layOut(UT_MemoryHeader* header) {
    const uint32_t n = header->header.number_sections;
    uint64_t offset = UT_FIRST_SECTION_OFFSET(n);
    uint64_t end = offset;
    for (uint32_t i = 0; i < n; ++i) {
        UT_SectionEntry& e = header->sections[i].entry;
        if (offset > UINT32_MAX) return 0;
        e.offset_tab = (uint32_t)offset;
        end = roundUp8(offset + e.size_tab);
        offset = end;
    }
    return end <= UINT32_MAX ? end : 0;
}

// Takes an id and exclusively creates the file for it.
int lockPath(const char* path) {
    const int fileid = zvutil::freeFileId();
    if (fileid == 0) return 0;
    UT_FileHandle* handle = RealLockFile(path);
    if (handle == nullptr) return 0;
    if (!zvutil::takeFileId(fileid, handle, path)) {
        UT_RealCloseFile(handle, 1);
        return 0;
    }
    return fileid;
}

// Extends and maps a locked file.
bool mapLocked(int fileid, uint64_t length) {
    OpenFile& file = zvutil::OpenFiles[fileid];
    if (!UT_RealCreateSnapshot(file.handle, length)) return false;
    file.viewBase = file.handle->view;
    file.dataView = file.handle->view;
    return true;
}

}  // namespace

int UT_LockFile(const char* path) {
    if (path == nullptr) {
        reportError("Could not create lock file: no path");
        return 0;
    }
    return lockPath(path);
}

int UT_CreateGenericSnapshot(int fileid, UT_MemoryHeader* header) {
    OpenFile* file = zvutil::usedFile(fileid);
    if (file == nullptr || file->viewBase != nullptr) {
        reportError("CreateSnapshot failed, fileid %d has not been opened", fileid);
        return 0;
    }
    if (header == nullptr || header->header.reserved != header->header.number_sections) {
        reportError("CreateSnapshot failed, the header of fileid %d is not complete", fileid);
        return 0;
    }
    const uint64_t length = layOut(header);
    if (length == 0) {
        reportError("CreateSnapshot failed, %u bytes of sections do not fit 32-bit offsets",
                    header->header.size);
        return 0;
    }
    if (!mapLocked(fileid, length)) return 0;
    UT_MemCpyRealHeader(file->dataView, header);
    // The sections go in through plain writes rather than through the mapping: on a fresh file every
    // page first touched through a shared mapping costs a fault, which makes the copy several times
    // slower than the file system's own write. The mapping sees what is written; the padding is zero
    // from the extension.
    for (uint32_t i = 0; i < header->header.number_sections; ++i) {
        const UT_MemorySection& s = header->sections[i];
        if (s.source == nullptr || s.entry.size_tab == 0) continue;
        if (!zvutil::writeAt(file->handle, s.entry.offset_tab, s.source, s.entry.size_tab)) return 0;
    }
    return fileid;
}

int UT_createSnapshot(int kind, int fileid, const void* data, uint32_t size0, uint32_t size1,
                      uint32_t size2) {
    UT_MemoryHeader* header = UT_NewHeader(4);
    if (header == nullptr) return 0;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // Every entry names this machine's order: the fields are written as they are here, and a client
    // fills the tree section through the mapping in its own order.
    const uint32_t endian = (uint32_t)UT_GetEndian();
    UT_AddSectionInfo(header, endian, UT_SECTION_SYMBOL_TABLE, 1, UT_SECTION_NAME_SYMBOL_TABLE, size0, bytes);
    const unsigned char* lines;
    if (kind == UT_SNAPSHOT_CCT) {
        UT_AddSectionInfo(header, endian, UT_SECTION_CCT_NODE, 1, UT_SECTION_NAME_CCT_NODE, size1, nullptr);
        lines = bytes + size0;
    } else {
        UT_AddSectionInfo(header, endian, UT_SECTION_METHOD_DATA, 1, UT_SECTION_NAME_METHOD_DATA, size1,
                          bytes + size0);
        lines = bytes + (uint64_t)size0 + size1;
    }
    UT_AddSectionInfo(header, endian, UT_SECTION_LINE_INFO, 1, UT_SECTION_NAME_LINE_INFO, size2, lines);
    UT_AddSectionInfo(header, endian, UT_SECTION_VIEWER_INFO, 1, UT_SECTION_NAME_VIEWER_INFO, 0,
                      lines + size2);
    const int result = UT_CreateGenericSnapshot(fileid, header);
    UT_FreeHeader(header);
    return result;
}

int UT_CreateFile(const char* path, const void* data, size_t length) {
    if (path == nullptr || (data == nullptr && length > 0)) {
        reportError("Could not create file: no %s", path == nullptr ? "path" : "data");
        return 0;
    }
    const int fileid = lockPath(path);
    if (fileid == 0) return 0;
    if (!mapLocked(fileid, length)) {
        UT_CloseFile(fileid);
        return 0;
    }
    if (length > 0 && !zvutil::writeAt(zvutil::OpenFiles[fileid].handle, 0, data, length)) {
        UT_CloseFile(fileid);
        return 0;
    }
    if (!UT_FlushViewFile(fileid)) {
        UT_ErrorHandler("could not flush info file");
        UT_CloseFile(fileid);
        return 0;
    }
    return fileid;
}

int UT_WriteViewerInfoToFile(int fileid, const void* data, uint32_t length) {
    OpenFile* file = zvutil::mappedFile(fileid);
    if (file == nullptr || file->dataView == nullptr || !file->handle->writable) {
        reportError("Write to file failed, fileid %d has not been opened", fileid);
        return 0;
    }
    UT_SnapshotHeader* header = static_cast<UT_SnapshotHeader*>(file->dataView);
    UT_SectionEntry* entry = zvutil::mappedEntry(*file, UT_SECTION_VIEWER_INFO);
    if (entry == nullptr) {
        reportError("Write to file failed, fileid %d has no section %d", fileid, UT_SECTION_VIEWER_INFO);
        return 0;
    }
    zvutil::SectionFields info = zvutil::readSectionEntry(entry);
    // The section is rewritten in place and grows into whatever follows it: the new bytes must not
    // reach the header, the table or another section's data.
    const uint64_t start = info.offset;
    const uint64_t end = start + length;
    const uint32_t count = zvutil::mappedEntryCount(*file);
    bool clear = length == 0 || start >= UT_SNAPSHOT_HEADER_SIZE + (uint64_t)UT_SECTION_ENTRY_SIZE * count;
    const UT_SectionEntry* entries = zvutil::mappedEntries(*file);
    for (uint32_t i = 0; i < count && clear && length > 0; ++i) {
        if (&entries[i] == entry) continue;
        const zvutil::SectionFields other = zvutil::readSectionEntry(&entries[i]);
        clear = other.size == 0 || other.offset >= end || (uint64_t)other.offset + other.size <= start;
    }
    if (!clear) {
        reportError(
            "Write to file failed, the viewer information of fileid %d would overwrite other parts of it",
            fileid);
        return 0;
    }
    if ((uint64_t)header->size - info.size + length > UINT32_MAX ||
        (uint64_t)info.offset + length > UINT32_MAX) {
        reportError("Write to file failed, %u bytes of viewer information do not fit fileid %d", length,
                    fileid);
        return 0;
    }
    const int fd = UT_OpenFile_md(file->name);
    if (fd < 0) return 0;
    const bool written = UT_PositionFile_md(fd, info.offset) && UT_WriteFile_md(fd, data, length);
    UT_CloseFile_md(fd);
    if (!written) return 0;
    header->size = header->size - info.size + length;
    info.size = length;
    zvutil::writeSectionEntry(entry, info);
    return 1;
}

int UT_KeepFile(int fileid, const char* newPath) {
    OpenFile* file = zvutil::usedFile(fileid);
    if (file == nullptr) {
        reportError("Keep failed, fileid %d has not been opened", fileid);
        return 0;
    }
    if (newPath != nullptr && *newPath != '\0' && strcmp(newPath, file->name) != 0)
        return UT_Copy(file->name, newPath);
    file->keep = 1;
    return UT_KeepSame(fileid);
}

int UT_CloseFile(int fileid) {
    OpenFile* file = zvutil::usedFile(fileid);
    if (file == nullptr) {
        reportError("Close failed, fileid %d has not been opened", fileid);
        return 0;
    }
    const int result = UT_RealCloseFile(file->handle, 0);
    zvutil::clearFileId(fileid);
    return result;
}
