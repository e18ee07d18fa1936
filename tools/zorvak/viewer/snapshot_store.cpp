/*
 * Copies snapshot files that a program names into one folder under running numbers. A name is
 * checked as text, then the opened file is checked by type, size and first bytes, and the copy is
 * read from that same descriptor. The copy grows under a hidden name and gets its final name by a
 * hard link once it is complete, so a numbered file is never half written. open() has to succeed
 * before store(); the folder's descriptor and the next number are the state that lasts between
 * calls.
 */
#include "snapshot_store.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ut_snapshot_format.h"

namespace {

constexpr int kMostNumbers = 999999;  // snapshot-999999 is the last name a store makes
constexpr size_t kCopyChunk = 1 << 20;

// Reads errno, so it has to be called before another system call can change it.
std::string systemError(const std::string& what) {
    return what + ": " + strerror(errno);
}

// ".zvp", ".zvh" or ".zvc" when the name's last component ends so; empty otherwise.
std::string snapshotExtension(const std::string& name) {
    size_t slash = name.rfind('/');
    std::string last = name.substr(slash == std::string::npos ? 0 : slash + 1);
    // A bare ".zvp" has nothing before the extension and does not count as a snapshot name.
    if (last.size() <= 4) return "";
    std::string extension = last.substr(last.size() - 4);
    return extension == ".zvp" || extension == ".zvh" || extension == ".zvc" ? extension : "";
}

// Makes each missing folder from the top down: "a/b/c" makes "a", "a/b" and then the whole path.
// The search starts at 1 so that a leading slash yields no empty prefix. An existing name is
// accepted whatever it is; opening it with O_DIRECTORY later rejects a plain file.
bool makeDirectories(const std::string& path, std::string* why) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string prefix = path.substr(0, slash);
        if (!prefix.empty() && mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            *why = systemError("cannot make " + prefix);
            return false;
        }
        if (slash == std::string::npos) return true;
    }
}

// Fills the whole length or fails; a file that ends early counts as a failure. An interrupted read
// is simply repeated.
bool readAll(int fd, unsigned char* into, size_t length) {
    for (size_t done = 0; done < length;) {
        ssize_t n = read(fd, into + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A write may take only part of the bytes, so the loop sends the remainder.
bool writeAll(int fd, const unsigned char* bytes, size_t length) {
    for (size_t done = 0; done < length;) {
        ssize_t n = write(fd, bytes + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Opens the program's file for reading once it has passed every check; -1 with why.
int openSnapshot(const std::string& name, std::string* why) {
    if (name.empty()) {
        *why = "the name is empty";
        return -1;
    }
    // c_str() would end at the zero byte, so the file opened would differ from the name whose
    // ending is checked.
    if (name.find('\0') != std::string::npos) {
        *why = "the name holds a zero byte";
        return -1;
    }
    // PATH_MAX counts the terminating zero, so a name of exactly that length is already too long.
    if (name.size() >= PATH_MAX) {
        *why = "the name is " + std::to_string(name.size()) + " bytes long, longer than a path can be";
        return -1;
    }
    if (name[0] != '/') {
        *why = "the name is not absolute, so it names no file the viewer can find";
        return -1;
    }
    if (snapshotExtension(name).empty()) {
        *why = "the name does not end in .zvp, .zvh or .zvc";
        return -1;
    }
    // Not blocking, so that a pipe or a device under the name cannot hold the viewer in open().
    int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *why = systemError("cannot open it");
        return -1;
    }
    struct stat status;
    unsigned char magic[4];
    // The checks use the open descriptor and not the name, so they hold for the very file that is
    // copied even if the name is given to another file meanwhile.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        *why = "it is not a regular file";
    } else if (status.st_size < UT_SNAPSHOT_HEADER_SIZE || !readAll(fd, magic, sizeof magic)) {
        *why = "it is too short for a snapshot file";
    } else {
        // The magic number is read in both byte orders, since the file may come from a machine of
        // either kind: bytes 1, 2, 3, 4 give 0x01020304 as big and 0x04030201 as little.
        uint32_t big =
            uint32_t{magic[0]} << 24 | uint32_t{magic[1]} << 16 | uint32_t{magic[2]} << 8 | magic[3];
        uint32_t little =
            uint32_t{magic[3]} << 24 | uint32_t{magic[2]} << 16 | uint32_t{magic[1]} << 8 | magic[0];
        if (big == UT_SNAPSHOT_MAGIC || little == UT_SNAPSHOT_MAGIC) {
            // The check consumed four bytes; without the rewind the copy would begin after the
            // magic number.
            if (lseek(fd, 0, SEEK_SET) == 0) return fd;
            *why = systemError("cannot read it");
        } else {
            *why = "it does not begin with the snapshot magic number";
        }
    }
    close(fd);
    return -1;
}

// Copies the whole of from into to; false with why. The size is that of the file when it was opened:
// a file that grows or shrinks meanwhile is not the file that was announced.
bool copyFile(int from, int to, std::string* why) {
    struct stat status;
    if (fstat(from, &status) != 0) {
        *why = systemError("cannot read it");
        return false;
    }
    std::string buffer(kCopyChunk, '\0');
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&buffer[0]);
    off_t copied = 0;
    for (;;) {
        ssize_t n = read(from, bytes, kCopyChunk);
        // EAGAIN is possible because the descriptor was opened with O_NONBLOCK, so it means try
        // again and not failure.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) {
            *why = systemError("cannot read it");
            return false;
        }
        if (n == 0) break;
        if (!writeAll(to, bytes, static_cast<size_t>(n))) {
            *why = systemError("cannot write the copy");
            return false;
        }
        copied += n;
    }
    // With 100 bytes at the start and 120 copied, the file grew underway and the copy is rejected;
    // fewer than 100 means that it shrank.
    if (copied != status.st_size) {
        *why = "it changed while it was copied (" + std::to_string(copied) + " bytes of " +
               std::to_string(status.st_size) + ")";
        return false;
    }
    return true;
}

// Three digits at least, more when needed: 7 gives "snapshot-007.zvp" and 1000 gives
// "snapshot-1000.zvp".
std::string numberedName(int number, const std::string& extension) {
    char name[64];
    snprintf(name, sizeof name, "snapshot-%03d%s", number, extension.c_str());
    return name;
}

}  // namespace

SnapshotStore::~SnapshotStore() {
    if (directoryFd_ >= 0) close(directoryFd_);
}

bool SnapshotStore::open(const std::string& directory, std::string* why) {
    if (directory.empty()) {
        *why = "no folder given for the snapshots";
        return false;
    }
    if (!makeDirectories(directory, why)) return false;
    // Later files are created relative to this descriptor, so they land in this folder even if its
    // path is renamed afterwards.
    directoryFd_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd_ < 0) {
        *why = systemError("cannot open the folder " + directory);
        return false;
    }
    // Kept for messages and for the path that store returns; file operations go through the
    // descriptor.
    directory_ = directory;
    return true;
}

// Returns the path of the stored copy, or an empty string with the reason in why. The program's
// own file is only read.
std::string SnapshotStore::store(const std::string& programName, std::string* why) {
    if (directoryFd_ < 0) {
        *why = "no folder is open for the snapshots";
        return "";
    }
    int from = openSnapshot(programName, why);
    if (from < 0) return "";
    const std::string extension = snapshotExtension(programName);
    // The hidden copy lies in the target folder itself because a hard link cannot cross file
    // systems. The process id keeps two viewers that share a folder apart.
    const std::string hidden = ".incoming-" + std::to_string(getpid()) + extension;
    unlinkat(directoryFd_, hidden.c_str(), 0);  // a copy an earlier run of this process id left
    // O_EXCL makes the call fail if the name exists again after the unlink, so the copy always
    // goes into a new file.
    int to = openat(directoryFd_, hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (to < 0) {
        *why = systemError("cannot write in " + directory_);
        close(from);
        return "";
    }
    bool copied = copyFile(from, to, why);
    close(from);
    // Closing can report a write error that was held back until then. The close runs in either
    // case, but its error is reported only when the copy had succeeded, so an earlier reason is
    // not overwritten.
    if (close(to) != 0 && copied) {
        *why = systemError("cannot write the copy");
        copied = false;
    }
    std::string stored;
    // Tries numbers until one is free. next_ goes up after each try, the successful one included:
    // starting at 4 with 004 taken, the copy becomes 005 and the next store starts at 6.
    for (bool failed = !copied; !failed && stored.empty(); ++next_) {
        if (next_ > kMostNumbers) {
            *why = "every snapshot name of " + directory_ + " is taken";
            break;
        }
        std::string name = numberedName(next_, extension);
        // link refuses a name that exists, so no earlier file is ever replaced.
        if (linkat(directoryFd_, hidden.c_str(), directoryFd_, name.c_str(), 0) == 0) {
            stored = directory_ + "/" + name;
        } else if (errno != EEXIST) {
            *why = systemError("cannot name the copy in " + directory_);
            failed = true;
        }
    }
    // Removes just the hidden name. After a successful link the data lives on under its number;
    // after a failure this deletes the copy.
    unlinkat(directoryFd_, hidden.c_str(), 0);
    return stored;
}
