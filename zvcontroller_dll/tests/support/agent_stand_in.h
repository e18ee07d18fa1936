// The agent's side of the controller's tests, in the process that runs the controller: the real agent
// started with a client interface table whose slots record their calls, and a client that records every
// event the controller raises. Each event and slot call becomes one log line, in order, kept in memory
// and written to standard output:
//   event|<id>[|fields]   25, 26: flags; 20: name or "null"; 23: the two texts; 31: kind; 34: the bytes
//   slot|<gc|heapdump|free|total|thread|suspend|resume>[|thread name]
//   cmd|<command>|<result>
// A filter request whose first text is "cmd" is a command for the process's main thread instead
// (runCommands); its result also goes to the viewer as client data "<command>|<result>". One whose
// first text is "now" is a command the reader thread runs at once.
// Event delivery may come from any thread; the log has its own mutex.
#ifndef ZV_AGENT_STAND_IN_H
#define ZV_AGENT_STAND_IN_H

#include <stdint.h>

#include <string>
#include <vector>

namespace stand_in {

// AG_Initialize with the table, then the socket option (empty: none given) and the function selector
// word ("profile", "coverage", "threads", "none").
void startAgent(const std::string& socketOption, const std::string& function = "profile");

// What the client answers to the next event 31s, in order (afterwards: null).
struct InstanceAnswer {
    enum Kind { kNull, kNoReply, kBlock } kind = kNull;
    std::vector<int32_t> block;  // {count, items...}
    int32_t newKind = -1;        // >= 0: the client changes the request kind
};
void answerInstanceLists(const std::vector<InstanceAnswer>& answers);

// Threads named with this prefix fail the suspend and resume slots.
constexpr const char* kStuckPrefix = "stuck";

// Adds thread records to the agent's table: one for the calling thread ("caller", which the suspend and
// resume slots really stop and resume), one named "ZORVAK THREAD" for the reader thread once it runs,
// and workers named by the list (only recorded).
void addThreadRecords(const std::vector<std::string>& workers);

std::vector<std::string> log();
void logLine(const std::string& line);

// Runs commands arriving from the viewer on the calling thread until "end", "close", or an exit
// breakpoint (exit:<park>) has returned; 0 then.
// Commands: start:<flags> done:<flags> exit:<park> onexit:<snapshot>,<heap> state clear:<state bits>
//           suspend-self close threads:<name>,<name>... send:<text> recycle stop-threads
//           slow-break (a breakpoint whose event 25 lingers half a second, then sets the state)
int runCommands();

// The request that sends a command. With now, the reader thread runs it itself as it handles the
// request, so that the requests after it see its effect; only the log gets its result.
std::vector<uint8_t> commandRequest(const std::string& command, bool now = false);

}  // namespace stand_in

#endif
