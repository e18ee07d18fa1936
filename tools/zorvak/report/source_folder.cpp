/*
 * Builds a path from the root, the package and the file name, then loads that file whole and
 * splits it into lines. An empty path from pathOf means the names were refused, and read then
 * opens nothing. The caller's lines are replaced only once the whole file is in.
 */
#include "source_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zvreport {

namespace {

bool plainName(const std::string& name) {
    // A NUL would cut the path short at c_str(), so open would see another name.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

std::string SourceFolder::pathOf(const std::string& packageName, const std::string& fileName) const {
    if (root_.empty() || !plainName(fileName)) return "";
    std::string path = root_;
    if (path.back() != '/') path += '/';
    if (!packageName.empty()) {
        for (size_t start = 0;;) {
            size_t dot = packageName.find('.', start);
            std::string part =
                packageName.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            // The package java..util has an empty middle part and is refused.
            if (!plainName(part)) return "";
            path += part + '/';
            if (dot == std::string::npos) break;
            start = dot + 1;
        }
    }
    return path + fileName;
}

bool SourceFolder::read(const std::string& packageName, const std::string& fileName,
                        std::vector<std::string>* lines) const {
    std::string path = pathOf(packageName, fileName);
    if (path.empty()) return false;
    // O_NONBLOCK keeps open from waiting on a FIFO with no writer; the S_ISREG check then refuses
    // it.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxFileSize) {
        close(fd);
        return false;
    }
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::read(fd, &text[done], text.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    if (done != text.size()) return false;
    lines->clear();
    // The text "a\r\n\nb" gives a, an empty line and b; a final line end adds no extra line.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t stop = end > start && text[end - 1] == '\r' ? end - 1 : end;
        lines->push_back(text.substr(start, stop - start));
        start = end + 1;
    }
    return true;
}

}  // namespace zvreport
