/*
 * Writes reports under a temporary name in the target's parent folder and renames them into place.
 * publishFile does this for one file, publishFolder for a whole folder of pages; when a filled
 * folder is already there, it moves the pages in one at a time. Failures travel in errno, so
 * nothing may overwrite it before systemError turns it into text.
 */
#include "report_output.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace zvreport {

namespace {

std::string parentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string systemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

bool writeAll(int fd, const std::string& content) {
    for (size_t done = 0; done < content.size();) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        // A signal may interrupt write before any byte is taken; a short write is no error either,
        // and the loop goes on from done.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Closes fd after the writes into it; false with "cannot write <path>" and the reason of the first
// failure, the writes' or the close's.
bool closeWritten(int fd, bool written, const std::string& path, std::string* error) {
    int savedErrno = errno;
    // Closes even after a failed write, so the descriptor is not leaked, but keeps the errno of
    // the first failure; close may report a late write error of its own.
    if (close(fd) != 0 && written) {
        written = false;
        savedErrno = errno;
    }
    if (!written) {
        errno = savedErrno;
        *error = systemError("cannot write", path);
    }
    return written;
}

// Writes a new file that nobody else may have open; the mode follows the file-creation mask.
bool writeNewFile(const std::string& path, const std::string& content, std::string* error) {
    // O_EXCL makes open fail if the name exists, so a page name listed twice ends in an error
    // instead of one page overwriting the other.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = systemError("cannot create", path);
        return false;
    }
    if (closeWritten(fd, writeAll(fd, content), path, error)) return true;
    unlink(path.c_str());
    return false;
}

// mkstemp gives mode 0600; a report is meant to be read by others as any new file would be.
bool giveUsualMode(int fd) {
    // The mask can only be read by setting it, so it is put back at once. With mask 022 the mode
    // becomes 0644.
    mode_t mask = umask(0);
    umask(mask);
    return fchmod(fd, 0666 & ~mask) == 0;
}

// Failures are ignored: some pages may not have been written yet or have already moved away.
void removeFolder(const std::string& dir, const std::vector<ReportPage>& pages) {
    for (const ReportPage& page : pages) unlink((dir + "/" + page.first).c_str());
    rmdir(dir.c_str());
}

}  // namespace

bool publishFile(const std::string& path, const std::string& content, std::string* error) {
    // Beside the target, because rename cannot cross file systems; mkstemp fills in the X's.
    std::string temporary = parentOf(path) + "/.zorvak-report-XXXXXX";
    int fd = mkstemp(&temporary[0]);
    if (fd < 0) {
        *error = systemError("cannot create a file in", parentOf(path));
        return false;
    }
    if (!closeWritten(fd, giveUsualMode(fd) && writeAll(fd, content), path, error)) {
        unlink(temporary.c_str());
        return false;
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        *error = systemError("cannot write", path);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool publishFolder(const std::string& dir, const std::vector<ReportPage>& pages, std::string* error) {
    for (const ReportPage& page : pages) {
        // Checked before anything is created; the leading dot test also rules out "." and "..".
        if (page.first.empty() || page.first.find('/') != std::string::npos || page.first[0] == '.') {
            *error = "internal error: bad page name '" + page.first + "'";
            return false;
        }
    }
    std::string staging = parentOf(dir) + "/.zorvak-report-XXXXXX";
    if (mkdtemp(&staging[0]) == nullptr) {
        *error = systemError("cannot create a folder in", parentOf(dir));
        return false;
    }
    mode_t mask = umask(0);
    umask(mask);
    // mkdtemp creates the folder with mode 0700; with mask 022 this makes it 0755.
    chmod(staging.c_str(), 0777 & ~mask);
    for (const ReportPage& page : pages) {
        if (!writeNewFile(staging + "/" + page.first, page.second, error)) {
            removeFolder(staging, pages);
            return false;
        }
    }
    // Succeeds in one step when dir is missing or an empty folder; a filled one gives EEXIST or
    // ENOTEMPTY and goes on below.
    if (rename(staging.c_str(), dir.c_str()) == 0) return true;
    if (errno != EEXIST && errno != ENOTEMPTY) {
        *error = systemError("cannot create", dir);
        removeFolder(staging, pages);
        return false;
    }
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *error = dir + " exists and is not a folder";
        removeFolder(staging, pages);
        return false;
    }
    // The folder is there already: every page is complete, so moving them in one by one cannot
    // leave a half-written page behind.
    for (const ReportPage& page : pages) {
        std::string from = staging + "/" + page.first, to = dir + "/" + page.first;
        if (rename(from.c_str(), to.c_str()) != 0) {
            *error = systemError("cannot write", to);
            removeFolder(staging, pages);
            return false;
        }
    }
    rmdir(staging.c_str());
    return true;
}

}  // namespace zvreport
