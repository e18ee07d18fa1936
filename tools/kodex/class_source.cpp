/*
 * Turns command-line paths into a sequence of visitor calls, all made on the calling thread. Each
 * path is either walked as a directory, opened as an archive or passed on as a single file.
 * Archive entries reach the visitor with their bytes loaded, while plain files carry only a name
 * until readFoundClass fills them in. Failure counts travel up through the return values, and
 * forEachClass adds the files it could not read.
 */
#include "class_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool endsWith(const std::string& s, const char* suffix) {
    const std::string x(suffix);
    return s.size() >= x.size() && s.compare(s.size() - x.size(), x.size(), x) == 0;
}

// One open, one fstat and reads until the end: a stream would seek three times to learn the size.
bool readFile(const char* path, std::vector<char>& bytes) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // A class file is at most a few megabytes; refuse anything that does not fit an int.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 && st.st_size <= 0x7fffffff;
    if (ok) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        // read may deliver less than asked, so the loop continues from done. A result of 0 before
        // the expected size means the file shrank, which counts as failure; an empty file skips
        // the loop and succeeds.
        while (ok && done < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) done += static_cast<size_t>(n);
        }
    }
    close(fd);
    return ok;
}

int visitJar(const std::string& path, const FoundClassVisitor& visit) {
    int err = 0;
    zip_t* jar = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (jar == nullptr) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        std::fprintf(stderr, "kodex: cannot open %s: %s\n", path.c_str(), zip_error_strerror(&ze));
        zip_error_fini(&ze);
        return 1;
    }
    int failures = 0;
    const zip_int64_t n = zip_get_num_entries(jar, 0);
    // One object serves every entry, and a visitor may move its contents away. The size, name and
    // isFile are therefore set again before each visit.
    FoundClass found;
    std::vector<char>& bytes = found.bytes;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(jar, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
            !(st.valid & ZIP_STAT_SIZE)) {
            ++failures;
            continue;
        }
        const std::string entry(st.name);
        if (!endsWith(entry, ".class")) continue;
        // A class file is at most a few megabytes; refuse entries that claim more than fits an int.
        if (st.size > 0x7fffffffu) {
            std::fprintf(stderr, "kodex: %s!%s: entry too large\n", path.c_str(), entry.c_str());
            ++failures;
            continue;
        }
        zip_file_t* f = zip_fopen_index(jar, i, 0);
        if (f == nullptr) {
            std::fprintf(stderr, "kodex: %s!%s: %s\n", path.c_str(), entry.c_str(), zip_strerror(jar));
            ++failures;
            continue;
        }
        bytes.resize(st.size);
        // An empty entry is not read but still visited, with no bytes. The negative check below
        // must precede the unsigned cast.
        const zip_int64_t got = st.size == 0 ? 0 : zip_fread(f, bytes.data(), st.size);
        zip_fclose(f);
        if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) {
            std::fprintf(stderr, "kodex: %s!%s: short read\n", path.c_str(), entry.c_str());
            ++failures;
            continue;
        }
        found.name = path + "!" + entry;
        found.isFile = false;
        visit(found);
    }
    zip_close(jar);
    return failures;
}

int visitFile(const fs::path& path, const FoundClassVisitor& visit) {
    FoundClass found;
    found.name = path.string();
    // Any other name is taken as a class file, whatever its suffix. Nothing is opened here, so a
    // missing file only shows when it is read.
    if (endsWith(found.name, ".jar") || endsWith(found.name, ".zip")) return visitJar(found.name, visit);
    found.isFile = true;
    visit(found);
    return 0;
}

int visitDirectory(const fs::path& dir, const FoundClassVisitor& visit) {
    std::error_code ec;
    std::vector<fs::directory_entry> children;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) children.push_back(*it);
    // An error partway through the listing also ends here: the children gathered so far are
    // dropped and the directory counts as one failure.
    if (ec) {
        std::fprintf(stderr, "kodex: cannot list %s: %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }
    std::sort(children.begin(), children.end());
    int failures = 0;
    for (const fs::directory_entry& child : children) {
        // The entry's type comes with the listing; no second look at the file.
        std::error_code tec;
        // Tested before the suffix, so a directory named "x.jar" is walked rather than opened as
        // an archive.
        if (child.is_directory(tec)) {
            failures += visitDirectory(child.path(), visit);
        } else if (endsWith(child.path().string(), ".class") || endsWith(child.path().string(), ".jar")) {
            failures += visitFile(child.path(), visit);
        }
    }
    return failures;
}

int visitPath(const fs::path& path, const FoundClassVisitor& visit) {
    std::error_code ec;
    // With ec, a missing path yields false instead of throwing and goes on to visitFile.
    if (fs::is_directory(path, ec)) return visitDirectory(path, visit);
    return visitFile(path, visit);
}

}  // namespace

int forEachFoundClass(int count, char** paths, const FoundClassVisitor& visit) {
    int failures = 0;
    for (int i = 0; i < count; ++i) failures += visitPath(paths[i], visit);
    return failures;
}

// On failure bytes may already be resized or partly filled.
bool readFoundClass(FoundClass& found) {
    if (!found.isFile) return true;
    return readFile(found.name.c_str(), found.bytes);
}

int forEachClass(int count, char** paths, const ClassVisitor& visit) {
    int unreadable = 0;
    // The visitor returns nothing, so unreadable files are counted through the capture: one
    // unopenable jar and two unreadable files give 1 + 2 = 3.
    const int failures = forEachFoundClass(count, paths, [&](FoundClass& found) {
        if (!readFoundClass(found)) {
            std::fprintf(stderr, "kodex: cannot read %s\n", found.name.c_str());
            ++unreadable;
            return;
        }
        visit(found.name, found.bytes);
    });
    return failures + unreadable;
}
