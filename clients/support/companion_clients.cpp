/*
 * Works out which further client libraries the selected one has to bring in, then loads each and
 * calls its entry point with the same word list. companionsToLoad makes the choice without loading
 * anything, and loadCompanions carries it out. A companion that calls loadCompanions under its own
 * name loads nothing more, because the agent's selector is not its own.
 */
#include "companion_clients.h"

#include <algorithm>
#include <cstdio>

#include "client_words.h"
#include "ut_library.h"
#include "zvapi.h"

namespace zvclient {

namespace {

int32_t selectorOf(const std::string& name) {
    if (name == "profiler") return ZVAPI_FUNCTION_PROFILER;
    if (name == "coverage") return ZVAPI_FUNCTION_COVERAGE;
    if (name == "threads") return ZVAPI_FUNCTION_THREADS;
    return ZVAPI_FUNCTION_NONE;
}

typedef int (*InitializeEntry)(char** words);

}  // namespace

const std::vector<std::string>& referenceClientOrder() {
    static const std::vector<std::string> order = {"profiler", "coverage", "threads"};
    return order;
}

std::vector<std::string> companionsToLoad(char* const* words, const std::string& self, int32_t selector) {
    std::vector<std::string> load;
    // The first test is needed because an unknown self maps to ZVAPI_FUNCTION_NONE and would
    // otherwise match a selector of that value.
    if (selectorOf(self) == ZVAPI_FUNCTION_NONE || selectorOf(self) != selector) return load;
    const std::vector<std::string>& order = referenceClientOrder();
    auto position = [&](const std::string& name) { return std::find(order.begin(), order.end(), name); };
    for (const std::string& name : wordValues(words, kWithWord)) {
        if (position(name) == order.end()) {
            std::fprintf(stderr, "zorvak: %s=%s names no reference client; ignored\n", kWithWord,
                         name.c_str());
            continue;
        }
        // This drops self as well as earlier clients. With self coverage and the values threads,
        // profiler, threads, profiler is dropped here, the second threads is a repeat, and threads
        // alone is left.
        if (position(name) <= position(self)) continue;
        if (std::find(load.begin(), load.end(), name) == load.end()) load.push_back(name);
    }
    // The words may name clients in another order: threads, coverage becomes coverage, threads.
    std::sort(load.begin(), load.end(),
              [&](const std::string& a, const std::string& b) { return position(a) < position(b); });
    return load;
}

void loadCompanions(char* const* words, const std::string& self) {
    for (const std::string& name : companionsToLoad(words, self, AG_GetZorvakFunction())) {
        void* library = UT_LoadLibrary(name.c_str());
        void* entry = library != nullptr ? UT_GetFunction(library, "Zorvak_Initialize") : nullptr;
        if (entry == nullptr) {
            std::fprintf(stderr, "zorvak: the %s client could not be loaded (lib%s.so); it is left out\n",
                         name.c_str(), name.c_str());
            continue;
        }
        reinterpret_cast<InitializeEntry>(entry)(const_cast<char**>(words));
    }
}

}  // namespace zvclient
