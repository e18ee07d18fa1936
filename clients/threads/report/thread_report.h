// The threads client's report: the threads of a run with the time each spent blocked on contended
// monitors and waiting in Object.wait, and the monitors with the threads that blocked or waited on
// them. Written as a line-oriented text file (".zvt") and read back by the zorvak tool. Plain data;
// no shared state.
//
// File format, one record per line, fields separated by '|'; texts escape '%', '|', CR and LF as
// %25, %7C, %0D and %0A; times are milliseconds with three decimals from the client's start.
//   zorvak-threads 1
//   run|REASON|ELAPSED                         REASON: exit or snapshot
//   thread|I|NAME|GROUP|STARTED|ENDED|BLOCKED|CONTENTIONS|WAITED|WAITS
//                                              ENDED is - for a thread alive at the report
//   monitor|M|OBJECT|WHERE|CONTENTIONS|BLOCKED|WAITS|WAITED
//                                              OBJECT in hex; WHERE the first place it was contended,
//                                              or else waited on: class.method(descriptor):line, or empty
//   blocked|M|I|CONTENTIONS|BLOCKED            thread I blocked on monitor M (after M's line)
//   waited|M|I|WAITS|WAITED                    thread I waited on monitor M
//   end
// Threads come in the order they were seen and monitors by blocked time, most first.
#ifndef ZVTHREADS_THREAD_REPORT_H
#define ZVTHREADS_THREAD_REPORT_H

#include <stdint.h>

#include <string>
#include <vector>

namespace zvthreads {

struct ThreadLine {
    std::string name, group;
    double startedMs = 0;
    double endedMs = -1;  // -1: still alive when the report was made
    double blockedMs = 0;
    uint32_t contentions = 0;
    double waitedMs = 0;
    uint32_t waits = 0;
};

struct MonitorThreadLine {
    size_t thread = 0;  // index into ThreadReport::threads
    uint32_t count = 0;
    double ms = 0;
};

struct MonitorLine {
    uint64_t object = 0;
    std::string where;  // first contended (else waited on) at "class.method(descriptor):line"; empty: unknown
    uint32_t contentions = 0;
    double blockedMs = 0;
    uint32_t waits = 0;
    double waitedMs = 0;
    std::vector<MonitorThreadLine> blocked, waited;
};

struct ThreadReport {
    std::string reason;  // "exit" or "snapshot"
    double elapsedMs = 0;
    std::vector<ThreadLine> threads;
    std::vector<MonitorLine> monitors;
};

std::string formatThreadReport(const ThreadReport& report);

// Reads a report; false with why set when the text is not one (a missing header or end line, a record
// with the wrong number of fields, a number that does not parse, an index out of range).
bool parseThreadReport(const std::string& text, ThreadReport* report, std::string* why);

}  // namespace zvthreads

#endif
