// Finding files and programs along search paths. UT_FindFile answers in a static buffer shared
// without a lock (callers use it from one thread at a time); a candidate path that does not fit the
// buffer is skipped, never cut or written past it.
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "boundary.h"
#include "ut_file.h"

namespace {

// UT_FindExePath answers here too, so its result replaces an earlier one from UT_FindFile.
char foundFile[UT_FIND_FILE_BUFFER_SIZE];

std::string currentDirectory() {
    char buffer[PATH_MAX];
    // If the directory cannot be read, "." keeps the joined paths usable, though they stay
    // relative.
    return getcwd(buffer, sizeof buffer) == nullptr ? std::string(".") : std::string(buffer);
}

// A relative directory is taken from base; an empty one is base itself.
std::string fromBase(const std::string& base, const std::string& dir) {
    if (dir.empty()) return base;
    if (dir[0] == '/') return dir;
    return base + "/" + dir;
}

char* answer(const std::string& path) {
    // Using >= leaves room for the terminating NUL. The null answer lets UT_FindFile's search go
    // on to the next directory.
    if (path.size() >= sizeof foundFile) return nullptr;
    memcpy(foundFile, path.c_str(), path.size() + 1);
    return foundFile;
}

std::string directoryOf(const std::string& path) {
    // "/usr/bin/java" gives "/usr/bin", "/java" gives "/", and a name without a slash gives ".".
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Calls try_(directory) for each element of a colon-separated list until it answers true.
template <typename Try>
bool forEachDirectory(const char* list, Try try_) {
    std::string all(list);
    size_t start = 0;
    for (;;) {
        size_t colon = all.find(':', start);
        // Empty elements are passed on too: "a::b" yields "a", "" and "b", and an empty list
        // yields one empty element. Through fromBase, an empty element means the base directory,
        // as in a shell's PATH.
        if (try_(all.substr(start, colon == std::string::npos ? std::string::npos : colon - start)))
            return true;
        if (colon == std::string::npos) return false;
        start = colon + 1;
    }
}

}  // namespace

int UT_IsFile(const char* path) {
    struct stat st;
    // stat follows symbolic links, so a link to a regular file counts as one.
    return path != nullptr && stat(path, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

int UT_IsDirectory(const char* path) {
    struct stat st;
    return path != nullptr && stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int UT_IsExecutable(const char* path) {
    struct stat st;
    // This looks at the owner's execute bit alone, so it does not tell whether the current user
    // may run the file. Directories can carry the bit as well, which is why UT_GetJava2Path asks
    // UT_IsFile too.
    return path != nullptr && stat(path, &st) == 0 && (st.st_mode & S_IXUSR) != 0 ? 1 : 0;
}

char* UT_FindFile(const char* envVar, const char* fileName) {
    return zvutil::atBoundary<char*>(nullptr, [&]() -> char* {
        if (envVar == nullptr || fileName == nullptr || *fileName == '\0') return nullptr;
        const char* list = getenv(envVar);
        // An unset variable ends the search at once; the fallback to fileName itself below applies
        // only when the variable is set.
        if (list == nullptr) return nullptr;
        std::string cwd = currentDirectory();
        char* found = nullptr;
        forEachDirectory(list, [&](const std::string& dir) {
            std::string candidate = fromBase(cwd, dir) + "/" + fileName;
            if (!UT_IsFile(candidate.c_str())) return false;
            found = answer(candidate);
            // A file that exists but whose path is too long leaves found null, so later
            // directories still get their chance.
            return found != nullptr;
        });
        if (found != nullptr) return found;
        if (!UT_IsFile(fileName)) return nullptr;
        // An absolute name is its own answer; prefixing the current directory would name another file.
        return answer(fileName[0] == '/' ? std::string(fileName) : cwd + "/" + fileName);
    });
}

char* UT_FindExePath(const char* envVar, const char* fileName) {
    return zvutil::atBoundary<char*>(nullptr, [&]() -> char* {
        char* found = UT_FindFile(envVar, fileName);
        if (found == nullptr) return nullptr;
        // The directory is copied into its own string first, because found points into the buffer
        // that answer overwrites.
        std::string dir = directoryOf(found);
        if (dir == ".") dir = currentDirectory();
        return answer(dir);
    });
}

char* UT_FindExeHome(const char* program, const char* baseDir) {
    return zvutil::atBoundary<char*>(nullptr, [&]() -> char* {
        if (program == nullptr || *program == '\0') return nullptr;
        std::string cwd = currentDirectory();
        // A relative baseDir is taken from the current directory. The resulting base then resolves
        // relative program names and relative PATH elements alike.
        std::string base = baseDir == nullptr ? cwd : fromBase(cwd, baseDir);
        std::string path;
        // The three cases follow shell lookup: an absolute name stands as it is, a name with a
        // slash is taken from base, and a bare name is searched along PATH, with base as the last
        // resort. With base "/opt", "tools/zv" becomes "/opt/tools/zv" and the answer is
        // "/opt/tools".
        if (program[0] == '/') {
            path = program;
        } else if (strchr(program, '/') != nullptr) {
            path = base + "/" + program;
        } else {
            const char* list = getenv("PATH");
            bool found = list != nullptr && forEachDirectory(list, [&](const std::string& dir) {
                             std::string candidate = fromBase(base, dir) + "/" + program;
                             if (!UT_IsExecutable(candidate.c_str())) return false;
                             path = candidate;
                             return true;
                         });
            if (!found) path = base + "/" + program;
        }
        // The first two cases and the PATH fallback have not been checked yet, so the test is made
        // here for all of them.
        if (!UT_IsExecutable(path.c_str())) return nullptr;
        // Unlike the two functions above, this returns heap memory that the caller must free.
        return strdup(directoryOf(path).c_str());
    });
}

char* UT_GetJava2Path(void) {
    return zvutil::atBoundary<char*>(nullptr, [&]() -> char* {
        // The two homes hold java in their bin folder; PATH holds it directly.
        struct Place {
            const char* variable;
            const char* name;
        };
        // The order is the precedence: a later variable is consulted only when the earlier ones
        // are unset or lead to no executable java. Each value is split at colons, the homes
        // included.
        const Place places[] = {
            {"ZORVAK_USER_JAVA_HOME", "bin/java"}, {"JAVA_HOME", "bin/java"}, {"PATH", "java"}};
        for (const Place& place : places) {
            const char* list = getenv(place.variable);
            if (list == nullptr) continue;
            std::string cwd = currentDirectory();
            std::string found;
            forEachDirectory(list, [&](const std::string& dir) {
                std::string candidate = fromBase(cwd, dir) + "/" + place.name;
                if (!UT_IsFile(candidate.c_str()) || !UT_IsExecutable(candidate.c_str())) return false;
                found = candidate;
                return true;
            });
            // The caller owns this copy and must free it.
            if (!found.empty()) return strdup(found.c_str());
        }
        return nullptr;
    });
}
