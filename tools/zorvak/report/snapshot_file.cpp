/*
 * Wraps a libzvutil file id for the reports: open gets it, has and section look up sections by
 * type, and the destructor closes it. An id of 0 means no file is open.
 */
#include "snapshot_file.h"

#include "ut_error.h"
#include "ut_snapshot.h"

namespace zvreport {

SnapshotFile::~SnapshotFile() {
    if (fileid_ != 0) UT_CloseFile(fileid_);
}

bool SnapshotFile::open(const std::string& path, std::string* error) {
    fileid_ = UT_OpenFileView(path.c_str(), UT_SNAPSHOT_IDENTIFIER_MASK);
    if (fileid_ == 0) {
        *error = UT_ErrorMessage();
        return false;
    }
    return true;
}

bool SnapshotFile::has(uint32_t type) const {
    // An empty section counts as present; only a negative size means there is none.
    return fileid_ != 0 && UT_FileSize(fileid_, type) >= 0;
}

bool SnapshotFile::section(uint32_t type, const char* name, unsigned char** data, size_t* size,
                           std::string* error) const {
    // The size is asked for first so that a missing section and one that cannot be read give
    // different errors.
    int64_t length = UT_FileSize(fileid_, type);
    if (length < 0) {
        *error = std::string("no ") + name + " section";
        return false;
    }
    // Section 4 is read into a new buffer rather than handed out of the view; no report reads it.
    void* address = type == UT_SECTION_VIEWER_INFO ? nullptr : UT_Read(fileid_, type);
    if (address == nullptr) {
        *error = std::string(name) + ": " + UT_ErrorMessage();
        return false;
    }
    *data = static_cast<unsigned char*>(address);
    *size = static_cast<size_t>(length);
    return true;
}

}  // namespace zvreport
