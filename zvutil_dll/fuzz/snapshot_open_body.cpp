#include "snapshot_open_body.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "record_walk_body.h"
#include "ut_endian.h"
#include "ut_snapshot.h"

namespace {

// The input as a file in memory; the library opens it by path.
int memoryFile(const uint8_t* data, size_t size) {
    const int fd = memfd_create("zvutil-fuzz-snapshot", MFD_CLOEXEC);
    if (fd < 0) return -1;
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) {
            close(fd);
            return -1;
        }
        done += (size_t)n;
    }
    return fd;
}

bool isRecordStream(uint32_t type) {
    return type == UT_SECTION_SYMBOL_TABLE || type == UT_SECTION_LINE_INFO || type == UT_SECTION_METHOD_DATA;
}

// Reads every section of an open file the way the viewer does.
bool readSections(int id, size_t fileSize, std::string* what) {
    const UT_SnapshotHeader* header = UT_FileHeaderInfo(id);
    const unsigned char* base = reinterpret_cast<const unsigned char*>(header);
    const UT_SectionEntry* entries = reinterpret_cast<const UT_SectionEntry*>(header + 1);
    // The types are taken before anything is converted: a hostile section may overlap the table, and
    // converting it rewrites the entries (and the count) under the loop.
    std::vector<uint32_t> types;
    for (uint32_t i = 0; i < header->number_sections; ++i)
        types.push_back(UT_ConvertU4(&entries[i].type, UT_CheckSectionEndian(&entries[i])));
    for (const uint32_t type : types) {
        const int64_t size = UT_FileSize(id, type);
        unsigned char* data = static_cast<unsigned char*>(UT_Read(id, type));
        if (data == nullptr) continue;
        if (type == UT_SECTION_VIEWER_INFO) {
            free(data);
            continue;
        }
        if (size < 0 || data < base || data + size > base + fileSize) {
            *what = "a section lies outside the file, type " + std::to_string(type);
            return false;
        }
        unsigned sum = 0;
        for (int64_t b = 0; b < size; ++b) sum += data[b];
        (void)sum;
        if (isRecordStream(type) && !fuzzRecordWalk(data, (size_t)size, what)) return false;
        if (UT_FileCheckSectionEndian(id, type)) {
            UT_SwapU4Words(data, (size_t)size);
            UT_FileConvertSectionEndian(id, type);
            if (UT_FileCheckSectionEndian(id, type)) {
                *what = "a converted section is still foreign, type " + std::to_string(type);
                return false;
            }
        }
    }
    return true;
}

std::string contents(int fd, size_t size) {
    std::string bytes(size, '\0');
    if (pread(fd, &bytes[0], size, 0) != (ssize_t)size) bytes.clear();
    return bytes;
}

}  // namespace

bool fuzzSnapshotOpen(const uint8_t* data, size_t size, std::string* what) {
    const int fd = memoryFile(data, size);
    if (fd < 0) return true;  // no memory file here: nothing to test
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    bool kept = true;
    // A view first: it must leave the file exactly as it was.
    int id = UT_OpenFileView(path, ~0u);
    if (id != 0) {
        kept = readSections(id, size, what);
        UT_CloseFile(id);
        if (kept && contents(fd, size) != std::string(reinterpret_cast<const char*>(data), size)) {
            *what = "looking through a view changed the file";
            kept = false;
        }
    }
    // Then opened for writing, converted in place.
    id = kept ? UT_OpenFile(path, 0, ~0u) : 0;
    if (id != 0) {
        kept = readSections(id, size, what);
        if (kept && UT_WriteViewerInfoToFile(id, "fuzz", 4) == 1) {
            void* info = UT_Read(id, UT_SECTION_VIEWER_INFO);
            if (info == nullptr || memcmp(info, "fuzz", 4) != 0) {
                *what = "viewer information written was not read back";
                kept = false;
            }
            free(info);
        }
        UT_CloseFile(id);
    }
    close(fd);
    return kept;
}
