// A snapshot file opened for a report: a private, read-only view through libzvutil, so that bringing
// a foreign section to this machine's byte order never changes the user's file. Closed when the
// object goes. libzvutil's file table is unguarded: use from one thread at a time.
#ifndef ZORVAK_REPORT_SNAPSHOT_FILE_H
#define ZORVAK_REPORT_SNAPSHOT_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace zvreport {

class SnapshotFile {
  public:
    SnapshotFile() = default;
    ~SnapshotFile();
    SnapshotFile(const SnapshotFile&) = delete;
    SnapshotFile& operator=(const SnapshotFile&) = delete;

    // false with libzvutil's reason (not a snapshot, an earlier release, sections outside the file).
    bool open(const std::string& path, std::string* error);

    bool has(uint32_t type) const;
    // The section's bytes in the view; false with "no <name> section" when the file has none.
    bool section(uint32_t type, const char* name, unsigned char** data, size_t* size,
                 std::string* error) const;

    int id() const { return fileid_; }

  private:
    int fileid_ = 0;
};

}  // namespace zvreport

#endif
