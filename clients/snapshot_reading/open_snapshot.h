// A snapshot file opened for reading: a private, read-only view through libzvutil, so that bringing a
// foreign section to this machine's byte order changes this process's copy and never the file; closed
// when the object goes. Every reader of snapshot files in the clients and the zorvak program opens
// through it. libzvutil's file table is unguarded: use from one thread at a time.
#ifndef ZVSNAPSHOT_OPEN_SNAPSHOT_H
#define ZVSNAPSHOT_OPEN_SNAPSHOT_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "ut_snapshot_format.h"

namespace zvsnapshot {

class OpenSnapshot {
  public:
    OpenSnapshot() = default;
    ~OpenSnapshot();
    OpenSnapshot(const OpenSnapshot&) = delete;
    OpenSnapshot& operator=(const OpenSnapshot&) = delete;

    // False with libzvutil's reason (no such file, not a snapshot, sections outside the file, or an
    // identifier with no bit of mask).
    bool open(const std::string& path, std::string* error, uint32_t mask = UT_SNAPSHOT_IDENTIFIER_MASK);

    bool isOpen() const { return fileid_ != 0; }
    int id() const { return fileid_; }
    bool has(uint32_t type) const;
    // True when the section's entry names the other byte order.
    bool isForeign(uint32_t type) const;
    // The section's bytes in the view; false with "no <name> section" when the file has none.
    bool section(uint32_t type, const char* name, unsigned char** data, size_t* size,
                 std::string* error) const;

  private:
    int fileid_ = 0;
};

// libzvutil's last-error text, or a general one when it has none.
std::string containerError();

}  // namespace zvsnapshot

#endif
