// Snapshot names: the next free name in one static buffer, and creating a snapshot file under it.
// The buffer and the counter for unnamed snapshots are process-wide and unguarded.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "error_report.h"
#include "ut_snapshot.h"

namespace {

// Both functions below hand out this buffer itself, so a returned name lasts only until the next
// name is composed; a caller that needs it longer must copy it.
char snapshotName[UT_SNAPSHOT_NAME_SIZE];
int unnamedSnapshots = 0;

const char kDefaultBase[] = "snapshot";

// Composes one candidate; false when it does not fit the buffer.
bool compose(const char* dir, const char* base, const char* ext, int counter, int exactFirst) {
    char suffix[16] = "";
    // With base "run" and ".zvp", counter 3 gives run_3.zvp. Counter 0 gives run.zvp when
    // exactFirst is set and run_1.zvp when it is not.
    if (counter != 0) {
        snprintf(suffix, sizeof suffix, "_%d", counter);
    } else if (!exactFirst) {
        strcpy(suffix, "_1");
    }
    const int n = dir != nullptr
                      ? snprintf(snapshotName, sizeof snapshotName, "%s/%s%s%s", dir, base, suffix, ext)
                      : snprintf(snapshotName, sizeof snapshotName, "%s%s%s", base, suffix, ext);
    return n >= 0 && (size_t)n < sizeof snapshotName;
}

bool exists(const char* path) {
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link counts as taken, just as the
    // exclusive create would refuse it.
    return lstat(path, &st) == 0;
}

const char* extensionOf(int kind) {
    if (kind == UT_SNAPSHOT_COVERAGE) return ".zvc";
    if (kind == UT_SNAPSHOT_HEAP) return ".zvh";
    return ".zvp";
}

}  // namespace

char* UT_MakeSnapshotName(const char* dir, const char* base, const char* ext, int* counter, int exactFirst) {
    if (ext == nullptr) ext = "";
    // A base that is null, empty or too long is replaced by the default one, and the call then
    // numbers from the process-wide counter.
    const bool ownBase = base != nullptr && *base != '\0' && strlen(base) + strlen(ext) <= 1015;
    // Without a counter a named snapshot starts at 1, so exactFirst has no effect there.
    int n = ownBase ? (counter != nullptr ? *counter : 1) : unnamedSnapshots;
    const char* name = ownBase ? base : kDefaultBase;
    for (;;) {
        if (!compose(dir, name, ext, n, exactFirst)) {
            zvutil::reportError("Snapshot name is longer than %d bytes: %.64s...", UT_SNAPSHOT_NAME_SIZE - 1,
                                snapshotName);
            return nullptr;
        }
        if (!exists(snapshotName)) break;
        if (++n > UT_MAX_SNAPSHOT_COUNTER) {
            fprintf(stderr, "Too many snapshots (%d) in working directory\n", n);
            exit(1);
        }
    }
    // The next call starts past the name just given. If counter is 0, exactFirst is set and
    // run.zvp exists, run_1.zvp is returned and the counter becomes 2.
    if (counter != nullptr) *counter = n + 1;
    if (!ownBase) unnamedSnapshots = n + 1;
    return snapshotName;
}

char* UT_GrabFile(const char* dir, const char* name, const char* preferred, int* fileid, int kind,
                  int exactFirst) {
    const char* ext = extensionOf(kind);
    const char* base = preferred != nullptr && *preferred != '\0' ? preferred
                       : name != nullptr && *name != '\0'         ? name
                                                                  : nullptr;
    // Finding a free name and creating the file are separate steps, so another process can take
    // the name in between. The exclusive create then fails, and the advanced counter makes the
    // next attempt try a later name.
    int counter = 0;
    for (int attempt = 0; attempt < UT_GRAB_FILE_ATTEMPTS; ++attempt) {
        char* candidate = UT_MakeSnapshotName(dir, base, ext, &counter, exactFirst);
        if (candidate == nullptr) return nullptr;
        const int id = UT_LockFile(candidate);
        if (id != 0) {
            if (fileid != nullptr) *fileid = id;
            return candidate;
        }
    }
    fprintf(stderr, "Unable to open snapshot file after %d attempts\n", UT_GRAB_FILE_ATTEMPTS);
    return nullptr;
}
