// A snapshot file opened for looking only: a private view through libzvutil, so nothing the tools do
// changes the file; closed when the object goes. Also the header's byte order as stored, which the
// view no longer shows once it has converted the header. One thread.
#ifndef ZORVAK_TOOL_SNAPSHOT_VIEW_H
#define ZORVAK_TOOL_SNAPSHOT_VIEW_H

#include <stdint.h>

#include <string>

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
    ~SnapshotView();
    SnapshotView(const SnapshotView&) = delete;
    SnapshotView& operator=(const SnapshotView&) = delete;

    bool isOpen() const { return fileid_ != 0; }
    const std::string& error() const { return error_; }
    uint64_t fileSize() const { return fileSize_; }
    bool headerBigEndian() const { return headerBigEndian_; }
    // The header in this machine's order (reserved too).
    UT_SnapshotHeader header() const;
    uint32_t sectionCount() const;
    SectionView section(uint32_t index) const;

  private:
    int fileid_ = 0;
    std::string error_;
    uint64_t fileSize_ = 0;
    bool headerForeign_ = false;
    bool headerBigEndian_ = false;
};

// "big-endian" or "little-endian".
const char* byteOrderName(bool bigEndian);
// text in double quotes, with quotes, backslashes and unprintable bytes escaped.
std::string quoted(const char* text, size_t length);

#endif
