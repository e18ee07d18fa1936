// Option-word collection for start-up.
#include "option_words.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "agent_config.h"
#include "ut_error.h"
#include "ut_file.h"
#include "ut_options.h"
#include "ut_string.h"

namespace {

int wordCount = 0;

// The caller owns the copy.
char* copyRange(const char* begin, size_t length) {
    char* word = static_cast<char*>(malloc(length + 1));
    if (word == nullptr) MallocFailed(__FILE__, __LINE__);
    memcpy(word, begin, length);
    word[length] = '\0';
    return word;
}

// The next "-zv_" at or after from, or the end of the text.
const char* nextWordStart(const char* from) {
    for (const char* p = from; *p != '\0'; p++) {
        if (*p == '-' && UT_strncasecmp(p, "-zv_", 4) == 0) return p;
    }
    return from + strlen(from);
}

// The text "-zv_a=1 -zv_b" gives "-zv_a=1 ", with its trailing blank, and "-zv_b". Anything before
// the first "-zv_" becomes a word of its own.
void splitOptionText(const char* text) {
    const char* begin = text;
    while (*begin != '\0') {
        // The search starts one past the beginning, so a piece never ends before its own "-zv_".
        const char* end = nextWordStart(begin + 1);
        char* word = copyRange(begin, static_cast<size_t>(end - begin));
        if (!appendOptionWord(word)) {
            free(word);
            return;
        }
        begin = end;
    }
}

// Reading stops at the first unset number: with 0 and 2 set, only 0 is read. The list keeps
// getenv's own pointers, so these words must not be freed.
void readEnvironmentWords() {
    for (int i = 0;; i++) {
        char name[32];
        snprintf(name, sizeof name, "ZORVAK_ARGS_%d", i);
        char* value = getenv(name);
        if (value == nullptr || !appendOptionWord(value)) return;
    }
}

}  // namespace

// A refused word still belongs to the caller.
int appendOptionWord(char* word) {
    if (wordCount >= kMaxOptionWords) {
        fprintf(stderr, "Too many Zorvak option words (at most %d), ignoring %s\n", kMaxOptionWords, word);
        return 0;
    }
    zorvak_args[wordCount++] = word;
    // The list stays null-terminated after each append, so the array needs one entry more than
    // kMaxOptionWords.
    zorvak_args[wordCount] = nullptr;
    return 1;
}

void collectOptionWords(const char* text) {
    if (text != nullptr && *text != '\0')
        splitOptionText(text);
    else
        readEnvironmentWords();
}

// Must follow collectOptionWords, whose words it searches for the file name. The name is looked up
// once, so an -zv_input word inside the file is not followed.
void readOptionFile(void) {
    char* name = UT_getOptionListValue(zorvak_args, -1, "-zv_input");
    if (name == nullptr) return;
    FILE* file = fopen(name, "r");
    // A file that cannot be opened is reported, and the words gathered so far stay in use.
    if (file == nullptr) {
        char message[1100];
        snprintf(message, sizeof message, "Error opening -zv_input: %s", name);
        perror(message);
        free(name);
        return;
    }
    for (char* line = UT_ReadFileLine(file); line != nullptr; line = UT_ReadFileLine(file)) {
        char* begin = line;
        while (isspace(static_cast<unsigned char>(*begin))) begin++;
        size_t length = strlen(begin);
        while (length > 0 && isspace(static_cast<unsigned char>(begin[length - 1]))) length--;
        // The trimmed part is copied because the list keeps the pointer it is given.
        char* word = copyRange(begin, length);
        if (!appendOptionWord(word)) {
            free(word);
            // A full list ends the reading, but the file and the name are still released below.
            break;
        }
    }
    fclose(file);
    free(name);
}
