// Reading option and setting files line by line into a static 5000-byte buffer, shared without a
// lock (callers read from one thread at a time). A longer line is cut at the buffer and the rest of
// it skipped, so the next call starts on the next line.
#include <stdio.h>
#include <string.h>

#include "ut_file.h"

namespace {

char lineBuffer[UT_READ_LINE_BUFFER_SIZE];

bool significant(const char* line) {
    if (line[0] == '/' && line[1] == '/') return false;
    return line[strspn(line, " ")] != '\0';
}

// One physical line without its end, or false at the end of the file.
bool readLine(FILE* file) {
    if (fgets(lineBuffer, sizeof lineBuffer, file) == nullptr) return false;
    size_t n = strlen(lineBuffer);
    if (n > 0 && lineBuffer[n - 1] == '\n') {
        lineBuffer[--n] = '\0';
    } else {
        int c;
        while ((c = fgetc(file)) != EOF && c != '\n') {
        }
    }
    if (n > 0 && lineBuffer[n - 1] == '\r') lineBuffer[--n] = '\0';
    return true;
}

}  // namespace

char* UT_ReadFileLine(FILE* file) {
    if (file == nullptr) return nullptr;
    while (readLine(file)) {
        if (significant(lineBuffer)) return lineBuffer;
    }
    return nullptr;
}
