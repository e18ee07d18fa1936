// What the coverage client keeps of each class it rewrote: the class's methods, their lines, and where
// each method's and each line's counter sits among the class's counters. Made while the class is
// rewritten and never changed afterwards, so any thread may read it without a lock once it is
// published (CoverageStore).
//
// Counters of a class: for each method, first its invocation counter, then one counter per distinct
// line that has a probe, in line order. A line that starts more than once in the code (a loop's
// condition and its update) has one counter that all its probes add to.
#ifndef ZVCOVERAGE_COVERAGE_LAYOUT_H
#define ZVCOVERAGE_COVERAGE_LAYOUT_H

#include <stdint.h>

#include <atomic>
#include <string>
#include <vector>

namespace zvcoverage {

struct ClassCoverage;

struct LineCounter {
    int32_t line;
    uint32_t counter;
};

struct MethodCoverage {
    std::string name, descriptor;
    int32_t firstLine = 0;  // 0: no line data
    int32_t lineCount = 0;  // lines spanned, first to last
    uint32_t entryCounter = 0;
    std::vector<LineCounter> lines;      // probed lines, ascending
    std::vector<int32_t> counterOfLine;  // by line - firstLine: the counter, or -1 for a line without code
    int32_t number = 0;                  // the client's own number of the method (native probes)
    const ClassCoverage* owner = nullptr;

    // The counter of a source line; -1 when the line has no probe in this method.
    int32_t counterFor(int32_t line) const {
        if (line < firstLine || line - firstLine >= lineCount) return -1;
        return counterOfLine[static_cast<size_t>(line - firstLine)];
    }
};

struct ClassCoverage {
    std::string name;        // internal form
    std::string sourceFile;  // empty without a SourceFile attribute
    uint32_t slot = 0;       // the client's number of this class
    uint32_t counterCount = 0;
    std::vector<MethodCoverage> methods;
    std::atomic<uint64_t>* nativeCounts =
        nullptr;  // counterCount counters (native probes); set on publishing
};

}  // namespace zvcoverage

#endif
