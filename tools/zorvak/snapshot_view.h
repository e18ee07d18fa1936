// A snapshot file of any generation opened for looking only (open_snapshot.h: a private view, so
// nothing the tools do changes the file; closed when the object goes), with its header and section
// table as stored: also the header's byte order, which the view no longer shows once it has converted
// the header. One thread.
#ifndef ZORVAK_TOOL_SNAPSHOT_VIEW_H
#define ZORVAK_TOOL_SNAPSHOT_VIEW_H

#include <stdint.h>

#include <string>

#include "open_snapshot.h"
#include "ut_snapshot.h"

// One section entry in this machine's order.
struct SectionView {
    uint32_t index;
    bool bigEndian;
    uint32_t type;
    uint32_t version;
    uint32_t offset;
    uint32_t size;
    std::string name;  // up to 12 bytes, without the padding
    const unsigned char* data;
};

class SnapshotView {
  public:
    // Opens path; on failure error() says why (the library's text).
    explicit SnapshotView(const char* path);

    bool isOpen() const { return snapshot_.isOpen(); }
    const std::string& error() const { return error_; }
    uint64_t fileSize() const { return fileSize_; }
    bool headerBigEndian() const { return headerBigEndian_; }
    // The header in this machine's order (reserved too).
    UT_SnapshotHeader header() const;
    uint32_t sectionCount() const;
    SectionView section(uint32_t index) const;

  private:
    zvsnapshot::OpenSnapshot snapshot_;
    std::string error_;
    uint64_t fileSize_ = 0;
    bool headerForeign_ = false;
    bool headerBigEndian_ = false;
};

// Runs show on the one FILE argument of a command that takes nothing else (zorvak info, zorvak records):
// 2 after the usage line for other arguments, 1 after one line when the file cannot be opened, else
// what show returns.
int showSnapshot(const char* command, int argc, char** argv,
                 int (*show)(const char* path, const SnapshotView& view));

// "big-endian" or "little-endian".
const char* byteOrderName(bool bigEndian);
// text in double quotes, with quotes, backslashes and unprintable bytes escaped.
std::string quoted(const char* text, size_t length);

#endif
