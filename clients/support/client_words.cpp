/*
 * Looks up option words in a null-terminated list, splits out their values and reports the words
 * missing from a fixed table. A null list counts as an empty one. The warning depends on
 * firstReferenceClient, which scans the agent's client table, so among several reference clients
 * the one with the lowest number speaks.
 */
#include "client_words.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ut_options.h"
#include "zvapi.h"

namespace zvclient {

const char* const kWithWord = "-zv_with";
const char* const kCoverageProbesWord = "-zv_coverage_probes";
const char* const kProfileMethodsWord = "-zv_profile_methods";

namespace {

const char* const kKnownWords[] = {kWithWord, kCoverageProbesWord, kProfileMethodsWord, "-zv_input"};
const char* const kReferenceClients[] = {"profiler", "coverage", "threads"};

}  // namespace

bool isKnownWord(const char* word) {
    for (const char* known : kKnownWords) {
        if (UT_compareOption(word, known)) return true;
    }
    return false;
}

std::vector<std::string> wordValues(char* const* words, const char* name) {
    std::vector<std::string> values;
    for (char* const* word = words; word != nullptr && *word != nullptr; ++word) {
        if (!UT_compareOption(*word, name)) continue;
        int count = 0;
        char** parts = UT_parseOption(*word, nullptr, &count);
        for (int i = 0; i < count; ++i) {
            values.push_back(parts[i]);
            // The array and its strings are the caller's to free; each string is copied into
            // values first.
            std::free(parts[i]);
        }
        std::free(parts);
        break;
    }
    return values;
}

std::string wordValue(char* const* words, const char* name, const std::string& fallback) {
    std::vector<std::string> values = wordValues(words, name);
    // Several values count as none: -zv_coverage_probes=array,native gives the fallback, not the
    // first of the two.
    return values.size() == 1 ? values[0] : fallback;
}

std::vector<std::string> unknownWords(char* const* words) {
    std::vector<std::string> unknown;
    for (char* const* word = words; word != nullptr && *word != nullptr; ++word) {
        if (!isKnownWord(*word)) unknown.push_back(*word);
    }
    return unknown;
}

bool firstReferenceClient(int32_t client) {
    // Only lower rows are looked at: client 2 checks rows 0 and 1, and client 0 checks nothing and
    // gets true. The second bound keeps a large number inside the table.
    for (int32_t row = 0; row < client && row < ZVAPI_MAX_CLIENTS; ++row) {
        const char* name = static_cast<const char*>(client_dlls[row][ZVAPI_CLIENT_SLOT_NAME]);
        if (name == nullptr) continue;
        for (const char* reference : kReferenceClients) {
            if (std::strcmp(name, reference) == 0) return false;
        }
    }
    return true;
}

void warnUnknownWords(char* const* words, int32_t client) {
    // The sign is tested here because firstReferenceClient would answer true for a negative
    // number, its loop never running.
    if (client < 0 || !firstReferenceClient(client)) return;
    for (const std::string& word : unknownWords(words)) {
        // The agent splits its option text before each "-zv_" and leaves separators on the words.
        std::string shown = word;
        while (!shown.empty() && (shown.back() == ',' || shown.back() == ' ')) shown.pop_back();
        std::fprintf(stderr, "zorvak: option %s is known to neither the agent nor its clients; ignored\n",
                     shown.c_str());
    }
}

}  // namespace zvclient
