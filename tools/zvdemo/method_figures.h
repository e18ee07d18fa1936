// Per-method figures of the demo client: call count and inclusive wall time, in a block hung on the
// method record's clientData (created on the method's first entry, never freed, like the record).
// The counters are relaxed atomics, so entry and exit on any thread take no lock.
#ifndef ZVDEMO_METHOD_FIGURES_H
#define ZVDEMO_METHOD_FIGURES_H

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "zvapi.h"

namespace zvdemo {

struct MethodFigures {
    std::atomic<uint64_t> calls{0};
    std::atomic<uint64_t> inclusiveNanos{0};
};

// The method's block, created when it has none yet (a lost race frees its own copy).
MethodFigures* figuresOf(ZVAPI_Method* method);
// The method's block, or null when it was never entered.
MethodFigures* peekFigures(const ZVAPI_Method* method);

// One method in the report: "class.name(descriptor)" with the class name in dotted form.
struct MethodLine {
    std::string name;
    uint64_t calls = 0;
    uint64_t inclusiveNanos = 0;
};

std::string methodDisplayName(const ZVAPI_Method* method);
// Every entered method of the agent's method table; walks it under named lock 0.
std::vector<MethodLine> collectMethodLines();

}  // namespace zvdemo

#endif
