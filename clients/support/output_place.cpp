/*
 * Chooses a directory and base name from the snapshot name or the agent's settings, and writes
 * text under a name not yet in use. The text goes into a temporary file in the target directory,
 * which is synced and closed before a hard link gives it its final name; the temporary name is
 * then removed. The two names must share a directory's file system, because a hard link cannot
 * cross from one to another.
 */
#include "output_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "zvapi.h"

namespace zvclient {

namespace {

constexpr int kMaxCounter = 9999;

std::string joined(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // An interrupted write is tried again; a short one continues from done with the rest of
        // the text.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads errno, so it has to run before unlink or another call can change it.
std::string systemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

std::string baseName(const std::string& path) {
    std::string name =
        path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    size_t dot = name.find_last_of('.');
    // A leading dot is not taken for an extension: "out/run.1.txt" gives "run.1" and ".profile"
    // stays whole.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

OutputPlace outputPlace(const char* snapshotName) {
    OutputPlace place;
    const char* directory = AG_GetSnapshotDir();
    if (directory != nullptr) place.directory = directory;
    const char* output = AG_GetOutputFile();
    if (snapshotName != nullptr && snapshotName[0] != '\0')
        place.base = baseName(snapshotName);
    else if (output != nullptr && output[0] != '\0')
        place.base = baseName(output);
    // Tested after both sources, because a path ending in a slash has an empty base name too.
    if (place.base.empty()) place.base = "snapshot";
    return place;
}

std::string writeNewTextFile(const OutputPlace& place, const std::string& extension, const std::string& text,
                             std::string* why) {
    std::string temporary = joined(place.directory, "." + place.base + extension + ".XXXXXX");
    // mkstemp replaces the X characters in place, so temporary holds the real name from here on.
    int fd = ::mkstemp(&temporary[0]);
    if (fd < 0) {
        *why = systemError("cannot create a file in", place.directory.empty() ? "." : place.directory);
        return "";
    }
    bool written = writeAll(fd, text);
    // fsync and close stand to the left of &&, so both run even after a failed write and the
    // descriptor is closed in either case.
    written = ::fsync(fd) == 0 && written;
    written = ::close(fd) == 0 && written;
    if (!written) {
        *why = systemError("cannot write", temporary);
        ::unlink(temporary.c_str());
        return "";
    }
    // mkstemp makes the file private; a report is as readable as any file the program writes.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(temporary.c_str(), 0666 & ~mask);
    // Counter 0 is the plain name, so with base "run" and extension ".txt" the order is run.txt,
    // run_1.txt, up to run_9999.txt.
    for (int counter = 0; counter <= kMaxCounter; ++counter) {
        std::string name = place.base + (counter == 0 ? "" : "_" + std::to_string(counter)) + extension;
        std::string path = joined(place.directory, name);
        // link refuses an existing name, so two writers never take the same one.
        if (::link(temporary.c_str(), path.c_str()) == 0) {
            ::unlink(temporary.c_str());
            return path;
        }
        // Only a taken name moves on to the next counter; another error, such as a missing
        // permission, ends the search.
        if (errno != EEXIST) {
            *why = systemError("cannot name", path);
            ::unlink(temporary.c_str());
            return "";
        }
    }
    *why = "every name from " + place.base + extension + " to " + place.base + "_" +
           std::to_string(kMaxCounter) + extension + " is taken";
    ::unlink(temporary.c_str());
    return "";
}

}  // namespace zvclient
