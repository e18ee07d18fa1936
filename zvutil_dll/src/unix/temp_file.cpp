// Temporary files: created at once, exclusively and readable by the owner only, so that no other
// process can claim the name between its choice and its use.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "boundary.h"
#include "ut_file.h"

char* UT_GetTempFileName(const char* dir, char* dest, size_t size) {
    return zvutil::atBoundary<char*>(dest, [&]() -> char* {
        if (dest == nullptr || size == 0) return dest;
        dest[0] = '\0';
        std::string path = (dir == nullptr || *dir == '\0') ? std::string(".") : std::string(dir);
        if (path.back() != '/') path += '/';
        path += "ZVRXXXXXX";
        if (path.size() >= size) return dest;  // the name would not fit: make no file at all
        std::string buffer = path;
        int fd = mkstemp(&buffer[0]);  // O_EXCL, mode 0600
        if (fd < 0) return dest;
        close(fd);
        memcpy(dest, buffer.c_str(), buffer.size() + 1);
        return dest;
    });
}
