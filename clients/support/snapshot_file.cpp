/*
 * Writes one snapshot through the container library and returns its path, or an empty string with
 * the reason in why. The sections are first joined into one buffer; then, under the container's
 * lock, a new file is taken, created and closed. A profile differs in that its call tree is not in
 * the buffer: space is requested by size and the tree is filled in place before the close. A
 * failure after the file was taken removes it.
 */
#include "snapshot_file.h"

#include <unistd.h>

#include "ut_error.h"
#include "ut_snapshot.h"
#include "ut_snapshot_format.h"
#include "ut_thread.h"

namespace zvclient {

namespace {

class SnapshotLock {
  public:
    SnapshotLock() { UT_Lock(__FILE__, __LINE__, UT_LOCK_OBJECT); }
    ~SnapshotLock() { UT_UnLock(__FILE__, __LINE__, UT_LOCK_OBJECT); }
    SnapshotLock(const SnapshotLock&) = delete;
    SnapshotLock& operator=(const SnapshotLock&) = delete;
};

std::string containerError() {
    const char* text = UT_ErrorMessage();
    return text != nullptr && *text != '\0' ? text : "refused by the snapshot container";
}

}  // namespace

std::string writeSnapshotFile(const OutputPlace& place, const SnapshotSections& s, std::string* why) {
    const bool profile = s.kind == UT_SNAPSHOT_CCT;
    // The sum is 64-bit, so sections that together pass 4 GiB are noticed instead of wrapping to a
    // small size.
    uint64_t total = s.symbolTable.size() + s.lineInfo.size() + (profile ? 0 : s.methodData.size());
    if (total > UINT32_MAX || (profile && s.treeSize == 0)) {
        *why = "the snapshot does not fit the container's 32-bit sizes";
        return "";
    }
    std::vector<unsigned char> data;
    data.reserve(static_cast<size_t>(total));
    // The order has to match the sizes passed later: symbol table, method data unless this is a
    // profile, line info.
    data.insert(data.end(), s.symbolTable.begin(), s.symbolTable.end());
    if (!profile) data.insert(data.end(), s.methodData.begin(), s.methodData.end());
    data.insert(data.end(), s.lineInfo.begin(), s.lineInfo.end());
    uint32_t size1 = profile ? s.treeSize : static_cast<uint32_t>(s.methodData.size());

    // Taken only after the copying, and released on each return below.
    SnapshotLock hold;
    int fileid = 0;
    const char* directory = place.directory.empty() ? nullptr : place.directory.c_str();
    char* name = UT_GrabFile(directory, place.base.c_str(), nullptr, &fileid, s.kind, 1);
    if (name == nullptr) {
        *why = "no new file in " + (place.directory.empty() ? std::string(".") : place.directory) + ": " +
               containerError();
        return "";
    }
    std::string path = name;
    bool written = UT_createSnapshot(s.kind, fileid, data.data(), static_cast<uint32_t>(s.symbolTable.size()),
                                     size1, static_cast<uint32_t>(s.lineInfo.size())) != 0;
    if (!written) *why = "cannot write " + path + ": " + containerError();
    if (written && profile) {
        auto* tree = static_cast<unsigned char*>(UT_Read(fileid, UT_SECTION_CCT_NODE));
        written = tree != nullptr;
        if (written)
            s.fillTree(tree);
        else
            *why = "cannot reach the call tree of " + path + ": " + containerError();
    }
    // The close comes first in the condition so that it also runs after a failed write; its own
    // error is reported only when no earlier reason is set.
    if (UT_CloseFile(fileid) == 0 && written) {
        written = false;
        *why = "cannot close " + path + ": " + containerError();
    }
    if (!written) {
        ::unlink(path.c_str());
        return "";
    }
    return path;
}

}  // namespace zvclient
