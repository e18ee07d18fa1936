// Test fixtures for the file system: a fresh directory under /tmp that is removed with everything in it
// when the object goes, a scoped change of the current directory and a scoped environment variable.
// Single-threaded test code only (the current directory and the environment are process-wide).
#ifndef ZV_TEST_TEMP_DIRECTORY_H
#define ZV_TEST_TEMP_DIRECTORY_H

#include <ftw.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace zv_test {

class TempDirectory {
  public:
    explicit TempDirectory(const std::string& tag = "test") {
        std::string pattern = "/tmp/zv-" + tag + "-XXXXXX";
        char* made = mkdtemp(&pattern[0]);
        path_ = made ? made : "";
    }
    ~TempDirectory() {
        if (!path_.empty()) nftw(path_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

    // Creates every missing directory of relative.
    void makeDirectories(const std::string& relative) const {
        for (size_t slash = 0; slash != std::string::npos;) {
            slash = relative.find('/', slash + 1);
            mkdir((path_ + "/" + relative.substr(0, slash)).c_str(), 0755);
        }
    }
    // Writes a file (making its directories) with the given mode; false when it cannot.
    bool writeFile(const std::string& relative, const std::string& content, mode_t mode = 0644) const {
        size_t slash = relative.rfind('/');
        if (slash != std::string::npos) makeDirectories(relative.substr(0, slash));
        std::string full = path_ + "/" + relative;
        FILE* f = fopen(full.c_str(), "w");
        if (f == nullptr) return false;
        bool written = fwrite(content.data(), 1, content.size(), f) == content.size();
        written = fclose(f) == 0 && written;
        return chmod(full.c_str(), mode) == 0 && written;
    }

  private:
    static int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }
    std::string path_;
};

// Runs a scope with another current directory and puts the old one back.
class CurrentDirectory {
  public:
    explicit CurrentDirectory(const std::string& dir) {
        if (getcwd(previous_, sizeof previous_) == nullptr) previous_[0] = '\0';
        if (chdir(dir.c_str()) != 0) previous_[0] = '\0';
    }
    ~CurrentDirectory() {
        if (previous_[0] != '\0' && chdir(previous_) != 0) perror("chdir back");
    }

  private:
    char previous_[PATH_MAX];
};

// Sets (or, with null, unsets) an environment variable for a scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = getenv(name);
        hadValue_ = old != nullptr;
        if (hadValue_) old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
    ~ScopedEnv() {
        if (hadValue_) {
            setenv(name_.c_str(), old_.c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }

  private:
    std::string name_;
    std::string old_;
    bool hadValue_;
};

}  // namespace zv_test

#endif
