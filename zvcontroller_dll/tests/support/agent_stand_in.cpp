/*
 * Plays the agent's side inside the process under test: slots that log their calls, a client
 * callback that logs events, and text commands carried out through the controller's CO_ functions.
 * startAgent must come first, because it hands over the slot table and registers the callback that
 * feeds everything else. A "cmd" request passes from the callback into the queue under
 * commandLock, and runCommands takes it out on its own thread; a "now" request runs inside the
 * callback. Both kinds end in run, and every log line goes through logLine.
 */
#include "agent_stand_in.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "test_viewer.h"
#include "zvcontroller.h"
#include "zvtables.h"

namespace stand_in {
namespace {

// Never destroyed: the controller ends the process with exit() while other threads still use them
// (a condition variable with a waiter would even block its destructor).
std::mutex& logLock = *new std::mutex;  // guards lines
std::vector<std::string>& lines = *new std::vector<std::string>;

std::mutex& commandLock = *new std::mutex;  // guards commands
std::condition_variable& commandArrived = *new std::condition_variable;
std::deque<std::string>& commands = *new std::deque<std::string>;

std::mutex& answerLock = *new std::mutex;  // guards answers
std::deque<InstanceAnswer>& answers = *new std::deque<InstanceAnswer>;

// Has static storage, so the address given to AG_Initialize stays valid for the whole process.
ZVAPI_Interface table{};
// Only its address is used, as the last argument of each event registration.
int marker;
// The event handler swaps it for false in one step, so one slow-break delays one event, even when
// several threads deliver events.
bool slowStop = false;  // atomic: the next event 25 lingers, then changes the state

// Building a std::string from a null pointer is undefined, hence the word; a real text "null" logs
// the same.
std::string text(const char* s) {
    return s != nullptr ? s : "null";
}

bool stuck(const ZVAPI_Thread* thread) {
    return thread->name != nullptr && strncmp(thread->name, kStuckPrefix, strlen(kStuckPrefix)) == 0;
}

int32_t freeMemory() {
    logLine("slot|free");
    return 1000;
}
int32_t totalMemory() {
    logLine("slot|total");
    return 5000;
}
void runGC() {
    logLine("slot|gc");
}
int32_t heapDump(const char*) {
    logLine("slot|heapdump");
    return 1;
}
// The record of the main thread is really stopped and resumed, as the agent's own slots would; the
// workers' identities are made up and only recorded.
bool isMainThread(const ZVAPI_Thread* thread) {
    // The name must stay the one addThreadRecords gives its calling thread, or that thread would
    // no longer be stopped for real.
    return thread->name != nullptr && strcmp(thread->name, "caller") == 0;
}
// Logs before it acts, so the line is out even if the thread being stopped is the calling one.
// Workers never reach UT_SuspendThread, since their handles belong to no thread; their name alone
// decides between 1 and 0.
int32_t suspendThread(ZVAPI_Thread* thread) {
    logLine("slot|suspend|" + text(thread->name));
    if (isMainThread(thread)) return UT_SuspendThread(thread->suspendHandle);
    return stuck(thread) ? 0 : 1;
}
int32_t resumeThread(ZVAPI_Thread* thread) {
    logLine("slot|resume|" + text(thread->name));
    if (isMainThread(thread)) return UT_ResumeThread(thread->suspendHandle);
    return stuck(thread) ? 0 : 1;
}

// pthread_create passes on a single void*, and a function pointer does not portably convert to
// one, so it travels inside a struct.
struct ThreadStart {
    void (*fn)(void*);
};

// Owns the record it is given and frees it before calling fn, which may run for the rest of the
// process.
void* runSystemThread(void* arg) {
    ThreadStart start = *static_cast<ThreadStart*>(arg);
    delete static_cast<ThreadStart*>(arg);
    start.fn(nullptr);
    return nullptr;
}

// As the VM's thread creation answers: 0 for a started thread.
int32_t createSystemThread(char* name, int32_t priority, void (*fn)(void*)) {
    logLine("slot|thread|" + text(name) + "|" + std::to_string(priority));
    pthread_t thread;
    // On the heap because the new thread may read it after this function has returned. Once the
    // thread has started the record belongs to runSystemThread; if the start fails it is still
    // ours to delete.
    auto* start = new ThreadStart{fn};
    if (pthread_create(&thread, nullptr, runSystemThread, start) != 0) {
        delete start;
        return -1;
    }
    // No one joins these threads, so detaching lets the system reclaim them when they end.
    pthread_detach(thread);
    return 0;
}

std::string run(const std::string& command);

// Uses up one prepared answer per event 31; with the queue empty the default InstanceAnswer
// applies, which is kNull. The event's request field points at the kind on entry and carries the
// answer on return.
void answerInstanceList(ZVAPI_Event* e) {
    InstanceAnswer answer;
    {
        std::lock_guard<std::mutex> hold(answerLock);
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
    }
    auto* kind = static_cast<int32_t*>(e->payload.instanceList.request);
    // Logged before the kind may be replaced, so the line shows what the controller asked for.
    logLine("event|31|" + std::to_string(*kind));
    if (answer.newKind >= 0) *kind = answer.newKind;
    if (answer.kind == InstanceAnswer::kNoReply) {
        e->payload.instanceList.request = reinterpret_cast<void*>(intptr_t{-1});
    } else if (answer.kind == InstanceAnswer::kNull) {
        e->payload.instanceList.request = nullptr;
    } else {
        // The copy is not freed here: it leaves with the event. The count is part of the prepared
        // block, so {2, 10, 20} goes out as three 32-bit words, 12 bytes.
        auto* block = static_cast<int32_t*>(malloc(answer.block.size() * sizeof(int32_t)));
        memcpy(block, answer.block.data(), answer.block.size() * sizeof(int32_t));
        e->payload.instanceList.request = block;
    }
}

int32_t recordingClient(ZVAPI_Event* e) {
    switch (e->id) {
        case ZVAPI_EVENT_PROGRAM_STOPPED:
            logLine("event|25|" + std::to_string(e->payload.programStopped.flags));
            // A client that changes the state from inside a breakpoint, slowly enough for a request to
            // meet it there.
            if (__atomic_exchange_n(&slowStop, false, __ATOMIC_ACQ_REL)) {
                // The exchange has already cleared the flag, so another event 25 raised during
                // this sleep passes without delay.
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                CO_SetStatus(0, 0);
            }
            break;
        case ZVAPI_EVENT_PROGRAM_STARTED:
            logLine("event|26|" + std::to_string(e->payload.programStarted.flags));
            break;
        case ZVAPI_EVENT_SNAPSHOT:
            logLine("event|20|" + text(e->payload.snapshot.name));
            break;
        case ZVAPI_EVENT_ADD_FILTER:
            if (strcmp(e->payload.addFilter.first, "now") == 0) {  // on the reader thread, in stream order
                // Logged in the form runCommands uses, but nothing is sent to the viewer, and no
                // event 23 line is written for "now" or "cmd".
                std::string command = e->payload.addFilter.second;
                logLine("cmd|" + command + "|" + run(command));
                break;
            }
            if (strcmp(e->payload.addFilter.first, "cmd") == 0) {
                // Queued rather than run, so the delivering thread returns at once and commands
                // run in arrival order on the thread in runCommands.
                std::lock_guard<std::mutex> hold(commandLock);
                commands.push_back(e->payload.addFilter.second);
                commandArrived.notify_all();
                break;
            }
            logLine("event|23|" + text(e->payload.addFilter.first) + "|" + text(e->payload.addFilter.second));
            break;
        case ZVAPI_EVENT_INSTANCE_LIST:
            answerInstanceList(e);
            break;
        case ZVAPI_EVENT_MEMORY_RECYCLING:
            logLine("event|34|" + std::to_string(e->payload.memoryRecycling.first) + "|" +
                    std::to_string(e->payload.memoryRecycling.second));
            break;
        default:
            logLine("event|" + std::to_string(e->id));
            break;
    }
    return 0;
}

// The condition covers both a command that arrived before the wait and a wake-up without one.
// There is no time limit.
std::string nextCommand() {
    std::unique_lock<std::mutex> hold(commandLock);
    commandArrived.wait(hold, [] { return !commands.empty(); });
    std::string command = commands.front();
    commands.pop_front();
    return command;
}

// Keeps empty parts and yields at least one: "a,b" gives two, "a," gives "a" and "", and an empty
// string gives one empty part.
std::vector<std::string> split(const std::string& s, char separator) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = s.find(separator, from)) != std::string::npos; from = at + 1)
        parts.push_back(s.substr(from, at - from));
    parts.push_back(s.substr(from));
    return parts;
}

// The header is the id and a 32-bit length, high byte first, whose upper two bytes are fixed at 0,
// so a line may have at most 65535 bytes. A line of 300 bytes starts with 200, 0, 0, 1, 44.
void sendClientLine(const std::string& line) {
    std::vector<uint8_t> message = {kClientDataId, 0, 0, static_cast<uint8_t>(line.size() >> 8),
                                    static_cast<uint8_t>(line.size())};
    message.insert(message.end(), line.begin(), line.end());
    CO_SendData(message.data(), static_cast<int32_t>(message.size()));
}

int recycle() {
    const int32_t values[] = {7, -1};
    const char* texts[] = {"here", nullptr};
    int32_t located = CO_MemoryRecyclingLocation(2, values, texts);
    // The reply stands to the left of && so that it is called even when the location call returned
    // 0; the result is 1 only if both were nonzero.
    return CO_MemoryRecyclingReply(2, values) && located;
}

// The result of one command, as text.
std::string run(const std::string& command) {
    // Only the first colon separates, so later ones stay in the argument. Without a colon, find
    // gives npos and the whole command is the name.
    std::string name = command.substr(0, command.find(':'));
    std::string argument =
        command.find(':') != std::string::npos ? command.substr(command.find(':') + 1) : "";
    // Base 0 accepts "16" as well as "0x10". The number is required, since stoi throws on an empty
    // argument.
    if (name == "start") return std::to_string(CO_startBreakpoint(std::stoi(argument, nullptr, 0)));
    if (name == "done") return std::to_string(CO_doneBreakpoint(std::stoi(argument, nullptr, 0)));
    if (name == "exit") {
        // "back" is reported only if the call returns instead of ending the process.
        CO_ProgramExitBreakpoint(std::stoi(argument));
        return "back";
    }
    if (name == "onexit") {
        std::vector<std::string> flags = split(argument, ',');
        CO_SetSnapshotOnExit(std::stoi(flags[0]));
        CO_SetHeapSnapshotOnExit(std::stoi(flags[1]));
        return "set";
    }
    if (name == "state") {
        char hex[16];
        snprintf(hex, sizeof hex, "0x%x", CO_CheckState(~0u));
        return hex;
    }
    if (name == "slow-break") {
        // Set before the breakpoint starts, so that the event it raises finds the flag. The start
        // call needs its own statement: within one + expression the two calls could run in either
        // order.
        __atomic_store_n(&slowStop, true, __ATOMIC_RELEASE);
        int32_t started = CO_startBreakpoint(0);
        return std::to_string(started) + "," + std::to_string(CO_doneBreakpoint(0));
    }
    if (name == "clear") {
        // stoul, because a mask with the top bit set, such as 0x80000000, does not fit an int.
        CO_SetStatus(0, static_cast<uint32_t>(std::stoul(argument, nullptr, 0)));
        return "cleared";
    }
    if (name == "suspend-self") return std::to_string(CO_ApplicationSuspendReqHandler(1));
    if (name == "close") return std::to_string(CO_CloseConnectionToViewer());
    if (name == "threads") {
        // Each use also adds records for the caller and the reader thread; an empty argument adds
        // one worker with an empty name.
        addThreadRecords(split(argument, ','));
        return "added";
    }
    if (name == "send") {
        sendClientLine(argument);
        return "sent";
    }
    if (name == "recycle") return std::to_string(recycle());
    if (name == "stop-threads") {
        StopThreads();
        return "stopped";
    }
    return "unknown";
}

}  // namespace

// Stores and prints under one lock, so memory and standard output have the same order. The flush
// matters because the process may end at any moment and the parent reads the output afterwards.
void logLine(const std::string& line) {
    std::lock_guard<std::mutex> hold(logLock);
    lines.push_back(line);
    fprintf(stdout, "%s\n", line.c_str());
    fflush(stdout);
}

std::vector<std::string> log() {
    std::lock_guard<std::mutex> hold(logLock);
    return lines;
}

void startAgent(const std::string& socketOption, const std::string& function) {
    table.version = 1;
    table.vmKind = ZVAPI_VM_JDK12;
    table.freeMemory = freeMemory;
    table.totalMemory = totalMemory;
    table.runGC = runGC;
    table.suspendThread = suspendThread;
    table.resumeThread = resumeThread;
    table.createSystemThread = createSystemThread;
    table.heapDump = heapDump;
    AG_Initialize(nullptr, &table);  // no option words: no client library is loaded
    // A port option such as ":5000" becomes "-zv_socket=:5000".
    if (!socketOption.empty()) parsearg(("-zv_socket=" + socketOption).c_str());
    parsearg(("-zv_function=" + function).c_str());
    int32_t client = AG_RegisterDll("stand-in", recordingClient);
    for (int32_t id = 0; id < ZVAPI_EVENT_COUNT; id++) {
        if (id != ZVAPI_EVENT_METHOD_ENTRY && id != ZVAPI_EVENT_METHOD_EXIT)
            AG_RegisterEvent(client, id, &marker);
    }
}

void answerInstanceLists(const std::vector<InstanceAnswer>& list) {
    std::lock_guard<std::mutex> hold(answerLock);
    // Replaces answers left from an earlier call instead of adding to them.
    answers.assign(list.begin(), list.end());
}

void addThreadRecords(const std::vector<std::string>& workers) {
    auto add = [](const std::string& name, UT_ThreadId native) {
        // The address of a fresh char serves as a key no other record has; it is never freed, so
        // the address cannot come up again.
        auto* record = new AG_HashedThread(reinterpret_cast<uintptr_t>(new char));
        record->name = strdup(name.c_str());
        record->nativeThread = record->suspendHandle = native;
        record->known = 1;
        AG_AddHashedThread(record);
    };
    // Held over all additions, so a thread taking the same lock sees either none of these records
    // or all of them.
    UT_Lock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
    add("caller", UT_CurrentThread());
    add("ZORVAK THREAD", __atomic_load_n(&socketthrd, __ATOMIC_ACQUIRE));
    // Workers get identities no real thread has; the recording slots never signal them.
    uintptr_t fake = 0x7a000000;
    // The first worker gets 0x7a001000, the second 0x7a002000. Numbering starts over with each
    // call.
    for (const std::string& w : workers) add(w, static_cast<UT_ThreadId>(fake += 0x1000));
    UT_UnLock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
}

int runCommands() {
    for (;;) {
        std::string command = nextCommand();
        if (command == "end") return 0;
        std::string result = run(command);
        logLine("cmd|" + command + "|" + result);
        // Past the exit breakpoint the program ends, as it would in a VM; after a close nothing more
        // can come.
        if (command.compare(0, 5, "exit:") == 0 || command == "close") return 0;
        // Sent after logging, so a viewer that has received the result knows the log line is
        // already written.
        sendClientLine(command + "|" + result);
    }
}

// "end" without now becomes 11 bytes: 36, then 0, 3, "cmd", then 0, 3, "end".
std::vector<uint8_t> commandRequest(const std::string& command, bool now) {
    std::vector<uint8_t> bytes = {36};
    for (const std::string& s : {std::string(now ? "now" : "cmd"), command}) {
        std::vector<uint8_t> t = TestViewer::text(s);
        bytes.insert(bytes.end(), t.begin(), t.end());
    }
    return bytes;
}

}  // namespace stand_in
