// The option words of the reference clients. The agent hands every client the words it did not
// consume; each reference client reads its own, and the first reference client registered in a process
// warns once about the words that neither the agent nor any reference client knows, so that a typo
// such as -zv_functoin is seen instead of silently changing nothing. Stateless; any thread.
#ifndef ZVCLIENT_CLIENT_WORDS_H
#define ZVCLIENT_CLIENT_WORDS_H

#include <stdint.h>

#include <string>
#include <vector>

namespace zvclient {

// The words the reference clients read.
extern const char* const kWithWord;            // -zv_with=coverage,threads: load these clients as well
extern const char* const kCoverageProbesWord;  // -zv_coverage_probes=array|native
extern const char* const kProfileMethodsWord;  // -zv_profile_methods=bytecode|vm

// True for a word that some reference client reads, or that the agent reads and passes on (-zv_input).
bool isKnownWord(const char* word);

// The values of the first word named name (empty when none matches or it has no value).
std::vector<std::string> wordValues(char* const* words, const char* name);
// The single value of the first word named name; fallback when there is none.
std::string wordValue(char* const* words, const char* name, const std::string& fallback);

// The unknown words of the list, in order.
std::vector<std::string> unknownWords(char* const* words);

// True when no client registered before this one (client number) is a reference client: the first
// reference client of a process speaks for all of them.
bool firstReferenceClient(int32_t client);

// Prints one line on standard error for each unknown word, when this client is the first reference
// client of the process.
void warnUnknownWords(char* const* words, int32_t client);

}  // namespace zvclient

#endif
