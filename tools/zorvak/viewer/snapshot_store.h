// The viewer's copies of the snapshots the program writes, in the --out folder, named by the viewer
// in the order they arrive: snapshot-001.zvp, snapshot-002.zvh, ... The program's notice only says
// which file to copy; the stored name is always the viewer's own, made in the folder's descriptor, so
// nothing the program sends can steer a write elsewhere. Before a byte is copied the named file must
// be an absolute name, a regular file (a device or a pipe would hang the copy), a snapshot by its
// extension and by the magic number it starts with. A copy is written under a hidden name and linked
// under its final name only when whole; nothing is overwritten. One thread uses a store.
#ifndef ZORVAK_SNAPSHOT_STORE_H
#define ZORVAK_SNAPSHOT_STORE_H

#include <string>

class SnapshotStore {
  public:
    SnapshotStore() = default;
    ~SnapshotStore();
    SnapshotStore(const SnapshotStore&) = delete;
    SnapshotStore& operator=(const SnapshotStore&) = delete;

    // Opens the folder, making it (and its missing parents) when it does not exist; false with why.
    bool open(const std::string& directory, std::string* why);
    const std::string& directory() const { return directory_; }

    // Copies the snapshot the program named; the stored copy's path, or empty with why.
    std::string store(const std::string& programName, std::string* why);

  private:
    int directoryFd_ = -1;
    std::string directory_;
    int next_ = 1;  // the number the next stored snapshot tries first
};

#endif
