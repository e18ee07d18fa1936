/*
 * Opens a snapshot through libzvutil and hands out pointers to its sections. The object holds at
 * most one file id, 0 meaning none: open sets it, the queries answer false without it, and the
 * destructor gives it back. Failures return false with a line of text in error.
 */
#include "open_snapshot.h"

#include "ut_error.h"
#include "ut_snapshot.h"

namespace zvsnapshot {

OpenSnapshot::~OpenSnapshot() {
    if (fileid_ != 0) UT_CloseFile(fileid_);
}

bool OpenSnapshot::open(const std::string& path, std::string* error, uint32_t mask) {
    // Opening again drops the earlier file first, so data pointers taken from it must not be used
    // afterwards, even if this open fails and leaves the object closed.
    if (fileid_ != 0) UT_CloseFile(fileid_);
    fileid_ = UT_OpenFileView(path.c_str(), mask);
    if (fileid_ == 0) {
        *error = containerError();
        return false;
    }
    return true;
}

bool OpenSnapshot::has(uint32_t type) const {
    return fileid_ != 0 && UT_FileSize(fileid_, type) >= 0;
}

bool OpenSnapshot::isForeign(uint32_t type) const {
    return fileid_ != 0 && UT_FileCheckSectionEndian(fileid_, type) != 0;
}

bool OpenSnapshot::section(uint32_t type, const char* name, unsigned char** data, size_t* size,
                           std::string* error) const {
    int64_t length = fileid_ != 0 ? UT_FileSize(fileid_, type) : -1;
    // No open file and an absent section end here alike; a length of 0 passes.
    if (length < 0) {
        *error = std::string("no ") + name + " section";
        return false;
    }
    // Section 4 would be copied into a new buffer rather than handed out of the view; no reader needs it.
    if (type == UT_SECTION_VIEWER_INFO) {
        *error = std::string(name) + ": the viewer's own section is not read here";
        return false;
    }
    void* address = UT_Read(fileid_, type);
    if (address == nullptr) {
        *error = std::string(name) + ": " + containerError();
        return false;
    }
    *data = static_cast<unsigned char*>(address);
    *size = static_cast<size_t>(length);
    return true;
}

std::string containerError() {
    const char* text = UT_ErrorMessage();
    return text != nullptr && *text != '\0' ? text : "not a snapshot file";
}

}  // namespace zvsnapshot
