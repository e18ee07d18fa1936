// One run with several reference clients. The agent's function option selects one client library;
// that library loads the other reference clients that -zv_with names, in the agent's own order
// (profiler, coverage, threads), and calls their Zorvak_Initialize with the same words, so each
// registers a client row of its own. Start-up only, on the VM's start-up thread.
#ifndef ZVCLIENT_COMPANION_CLIENTS_H
#define ZVCLIENT_COMPANION_CLIENTS_H

#include <string>
#include <vector>

namespace zvclient {

// The reference clients in the order the agent loads them: "profiler", "coverage", "threads".
const std::vector<std::string>& referenceClientOrder();

// The companions that the client named self loads: those named by -zv_with that come after self in the
// agent's order, without repeats, when self is the library the agent's function option selected.
std::vector<std::string> companionsToLoad(char* const* words, const std::string& self, int32_t selector);

// Loads and initialises the companions of self. A library that cannot be loaded, or that lacks
// Zorvak_Initialize, is reported on standard error and skipped.
void loadCompanions(char* const* words, const std::string& self);

}  // namespace zvclient

#endif
