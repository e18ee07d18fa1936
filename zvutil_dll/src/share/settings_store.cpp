// The settings store: one line per setting, "<key path>|<value>", every byte but the line end moved
// up by kShift. Lookups read the whole store and keep the last match; updates rewrite it without the
// key path's lines (through a new file renamed over the old one, so a failed rewrite loses nothing)
// and append the new line. Unguarded, like the store path and the line reader it uses.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "boundary.h"
#include "error_report.h"
#include "settings_store_path.h"
#include "ut_file.h"
#include "ut_machine.h"

namespace {

constexpr unsigned char kShift = 7;

std::string shifted(const std::string& text, int direction) {
    std::string out = text;
    for (char& c : out) c = (char)(unsigned char)((unsigned char)c + direction * kShift);
    return out;
}

// A byte that the shift would turn into something the line reader cannot give back.
bool readableShifted(const std::string& text) {
    for (unsigned char c : text) {
        const unsigned char moved = (unsigned char)(c + kShift);
        if (moved == '\0' || moved == '\n' || moved == '\r') return false;
    }
    return true;
}

const char* rootName(int root) {
    switch (root) {
        case UT_REGISTRY_LOCAL_MACHINE:
            return "LOCAL_MACHINE";
        case UT_REGISTRY_CURRENT_USER:
            return "CURRENT_USER";
        case UT_REGISTRY_CLASSES_ROOT:
            return "CLASSES_ROOT";
    }
    return nullptr;
}

bool keyPathOf(int root, const char* key, const char* valueName, std::string* path) {
    const char* name = rootName(root);
    if (name == nullptr || key == nullptr) return false;
    *path = std::string(name) + "\\" + key;
    if (valueName != nullptr) *path += std::string("\\") + valueName;
    return true;
}

// The key path of a stored (shifted) line, without its line end.
std::string keyPathOfLine(const std::string& stored) {
    const std::string line = shifted(stored, -1);
    return line.substr(0, line.find('|'));
}

// Every line of the store but those of keyPath, each with its line end; false when there is no store.
bool linesWithout(const char* store, const std::string& keyPath, std::string* kept) {
    FILE* in = fopen(store, "r");
    if (in == nullptr) return false;
    char* line = nullptr;
    size_t capacity = 0;
    ssize_t n;
    while ((n = getline(&line, &capacity, in)) >= 0) {
        std::string text(line, (size_t)n);
        std::string content = text;
        if (!content.empty() && content.back() == '\n') content.pop_back();
        if (!content.empty() && content.back() == '\r') content.pop_back();
        if (keyPathOfLine(content) == keyPath) continue;
        if (text.empty() || text.back() != '\n') text += '\n';
        *kept += text;
    }
    free(line);
    fclose(in);
    return true;
}

// Writes the whole store anew; false when the new file cannot be made or put in place.
bool rewrite(const char* store, const std::string& content) {
    std::string temporary = std::string(store) + ".XXXXXX";
    const int fd = mkstemp(&temporary[0]);
    if (fd < 0) return false;
    struct stat old;
    if (stat(store, &old) == 0) fchmod(fd, old.st_mode & 07777);
    bool written = true;
    for (size_t done = 0; done < content.size() && written;) {
        const ssize_t put = write(fd, content.data() + done, content.size() - done);
        if (put < 0 && errno == EINTR) continue;
        written = put > 0;
        if (written) done += (size_t)put;
    }
    written = close(fd) == 0 && written;
    if (!written || rename(temporary.c_str(), store) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool query(const std::string& keyPath, char* buffer, int size, int exact) {
    if (buffer == nullptr || size <= 0) return false;
    FILE* in = nullptr;
    if (!OpenFakeRegistryFile(&in, "r")) return false;
    std::string value;
    bool found = false;
    for (char* line; (line = UT_ReadFileLine(in)) != nullptr;) {
        const std::string text = shifted(line, -1);
        const size_t bar = text.find('|');
        if (bar == std::string::npos || text.compare(0, bar, keyPath) != 0 || bar != keyPath.size()) continue;
        value = text.substr(bar + 1);
        found = true;
    }
    fclose(in);
    if (!found || value.empty()) return false;
    const size_t copied = value.size() < (size_t)size - 1 ? value.size() : (size_t)size - 1;
    memcpy(buffer, value.data(), copied);
    buffer[copied] = '\0';
    return !exact || value.size() + 1 == (size_t)size;
}

}  // namespace

int OpenFakeRegistryFile(FILE** stream, const char* mode) {
    const char* store = zvutil::settingsStorePath();
    if (stream == nullptr || mode == nullptr || store == nullptr) return 0;
    *stream = fopen(store, mode);
    return *stream != nullptr ? 1 : 0;
}

int RegQueryValueEx(const char* keyPath, char* buffer, int size, int exact) {
    if (keyPath == nullptr) return 0;
    return zvutil::atBoundary(0, [&] { return query(keyPath, buffer, size, exact) ? 1 : 0; });
}

int RegDeleteValueEx(const char* keyPath) {
    const char* store = zvutil::settingsStorePath();
    if (keyPath == nullptr || store == nullptr) return 0;
    return zvutil::atBoundary(0, [&] {
        std::string kept;
        if (!linesWithout(store, keyPath, &kept)) return 1;
        if (rewrite(store, kept)) return 1;
        fputs("Error - can't create a file\n", stderr);
        exit(1);
    });
}

int UT_GetRegistryValue(int root, const char* key, const char* valueName, char* buffer, int size, int exact) {
    return zvutil::atBoundary(0, [&] {
        std::string keyPath;
        return keyPathOf(root, key, valueName, &keyPath)
                   ? RegQueryValueEx(keyPath.c_str(), buffer, size, exact)
                   : 0;
    });
}

int UT_SetRegistryValue(int root, const char* key, const char* valueName, const char* value) {
    return zvutil::atBoundary(0, [&] {
        std::string keyPath;
        if (!keyPathOf(root, key, valueName, &keyPath)) {
            zvutil::reportError("Settings: no key, or a root other than 1 to 3 (%d)", root);
            return 0;
        }
        const std::string line = keyPath + "|" + (value != nullptr ? value : "");
        if (keyPath.find('|') != std::string::npos || !readableShifted(line) ||
            line.size() >= UT_READ_LINE_BUFFER_SIZE) {
            zvutil::reportError("Settings: %.200s cannot be stored so that it reads back", keyPath.c_str());
            return 0;
        }
        const char* store = zvutil::settingsStorePath();
        if (store == nullptr) {
            zvutil::reportError("Settings: the store's place cannot be found");
            return 0;
        }
        std::string content;
        if (linesWithout(store, keyPath, &content)) {
            if (!rewrite(store, content + shifted(line, 1) + "\n")) {
                fputs("Error - can't create a file\n", stderr);
                exit(1);
            }
            return 1;
        }
        if (!rewrite(store, shifted(line, 1) + "\n")) {
            fputs("Error - can't create file\n", stderr);
            exit(1);
        }
        return 1;
    });
}
