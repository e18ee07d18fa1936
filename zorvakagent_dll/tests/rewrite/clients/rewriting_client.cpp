// A test client (the "coverage" library) that rewrites the test program's classes as they load: with
// libkodex it inserts calls of the holder class's natives, methodEntryNumbered(number) at every method
// entry with the number the agent gave out for the method, methodExit before every return and
// lineExecute(line) at every line start. Only classes whose
// internal name starts with ZV_REWRITE_PREFIX are rewritten (none when it is unset). It counts entries
// and exits per method and executed lines per (class, line) and, at program exit, writes to
// ZV_REWRITE_LOG ('|'-separated):
//   ready|<holder class>                       rewritten|<class>|<methods>|<methods left unchanged>
//   refused|<class>|<why>                      calls|<class>|<name><descriptor>|<entries>|<exits>
//   line|<class>|<line>|<times>                program_exit (last)
//   anomaly|<unknown methods>|<exits without entry>|<lines outside methods>
// Counts are guarded by countLock; the hook rewriter takes one class at a time. Each
// thread keeps its own call stack, which names the class of the lines it executes.
// On HotSpot the agent forces method events from the profiler interface whatever the options say, so
// a client that rewrites switches them to the natives itself (clients may change the flag word).
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "hook_rewriter.h"
#include "zvapi.h"

namespace {

struct Calls {
    long entries = 0, exits = 0;
};

std::string logPath;
std::string prefix;
std::string holder;
InstrumentTargets targets;

std::mutex countLock;  // guards everything below, up to the thread-locals
std::map<ZVAPI_Method*, Calls> calls;
std::map<std::pair<std::string, uint32_t>, long> lines;
std::vector<std::string> notes;
long unknownMethods = 0, unmatchedExits = 0, strayLines = 0;

thread_local std::vector<ZVAPI_Method*> callStack;

std::string text(const char* s) {
    return s != nullptr ? s : "";
}

void note(const std::string& line) {
    std::lock_guard<std::mutex> hold(countLock);
    notes.push_back(line);
}

void rewrite(ZVAPI_ClassLoadHook* hook) {
    if (prefix.empty()) return;
    HookRewrite done = rewriteAtHook(
        hook, targets, [](const std::string& name) { return name.compare(0, prefix.size(), prefix) == 0; });
    if (done.outcome == HookRewrite::Outcome::kRefused) note("refused|" + done.name + "|" + done.why);
    if (done.outcome == HookRewrite::Outcome::kRewritten)
        note("rewritten|" + done.name + "|" + std::to_string(done.methods) + "|" +
             std::to_string(done.skippedMethods));
}

void entered(ZVAPI_Method* method) {
    callStack.push_back(method);
    std::lock_guard<std::mutex> hold(countLock);
    if (method == nullptr) {
        ++unknownMethods;
        return;
    }
    ++calls[method].entries;
}

void exited() {
    std::lock_guard<std::mutex> hold(countLock);
    if (callStack.empty()) {
        ++unmatchedExits;
        return;
    }
    ZVAPI_Method* method = callStack.back();
    callStack.pop_back();
    if (method != nullptr) ++calls[method].exits;
}

void lineRan(uint32_t line) {
    ZVAPI_Method* top = callStack.empty() ? nullptr : callStack.back();
    std::lock_guard<std::mutex> hold(countLock);
    if (top == nullptr || top->owner == nullptr) {
        ++strayLines;
        return;
    }
    ++lines[{text(top->owner->name), line}];
}

void writeLog() {
    std::lock_guard<std::mutex> hold(countLock);
    FILE* log = std::fopen(logPath.c_str(), "w");
    if (log == nullptr) return;
    for (const std::string& line : notes) std::fprintf(log, "%s\n", line.c_str());
    for (const auto& [method, count] : calls) {
        std::fprintf(log, "calls|%s|%s%s|%ld|%ld\n", method->owner != nullptr ? method->owner->name : "?",
                     text(method->name).c_str(), text(method->descriptor).c_str(), count.entries,
                     count.exits);
    }
    for (const auto& [where, times] : lines)
        std::fprintf(log, "line|%s|%u|%ld\n", where.first.c_str(), where.second, times);
    std::fprintf(log, "anomaly|%ld|%ld|%ld\n", unknownMethods, unmatchedExits, strayLines);
    std::fputs("program_exit\n", log);
    std::fclose(log);
}

int32_t dispatch(ZVAPI_Event* e) {
    switch (e->id) {
        case ZVAPI_EVENT_CLASS_LOAD_HOOK:
            rewrite(e->payload.classLoadHook.hook);
            break;
        case ZVAPI_EVENT_METHOD_ENTRY:
            entered(e->payload.methodEntry.method);
            break;
        case ZVAPI_EVENT_METHOD_EXIT:
            exited();
            break;
        case ZVAPI_EVENT_LINE_EXECUTE:
            lineRan(e->payload.lineExecute.line);
            break;
        case ZVAPI_EVENT_INSTRUMENTATION_READY:
            note("ready|" + holder);
            break;
        case ZVAPI_EVENT_PROGRAM_EXIT:
            writeLog();
            break;
        default:
            break;
    }
    return 0;
}

void target(CallTarget& t, const char* method, const char* descriptor) {
    t.className = holder;
    t.methodName = method;
    t.descriptor = descriptor;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int Zorvak_Initialize(char**) {
    logPath = text(std::getenv("ZV_REWRITE_LOG"));
    prefix = text(std::getenv("ZV_REWRITE_PREFIX"));
    ZVAPI_Interface* table = AG_GetZVAPIInterface();
    if (table != nullptr && table->getKODEXClass != nullptr) holder = text(table->getKODEXClass());
    if (holder.empty()) prefix.clear();  // nothing to call
    target(targets.entry, "methodEntryNumbered", "(I)V");
    target(targets.exit, "methodExit", "()V");
    target(targets.line, "lineExecute", "(I)V");
    int client = AG_RegisterDll("rewriter", dispatch);
    // Class loads fill the method table that names the natives' callers; they flow only while listened to.
    for (int32_t id : {ZVAPI_EVENT_CLASS_LOAD, ZVAPI_EVENT_CLASS_LOAD_HOOK, ZVAPI_EVENT_METHOD_ENTRY,
                       ZVAPI_EVENT_METHOD_EXIT, ZVAPI_EVENT_LINE_EXECUTE, ZVAPI_EVENT_INSTRUMENTATION_READY,
                       ZVAPI_EVENT_PROGRAM_EXIT})
        AG_RegisterEvent(client, id, reinterpret_cast<void*>(1));
    if (!prefix.empty()) AG_SetInstrumentation(ZVAPI_INSTR_KODEX_METHODS, ZVAPI_INSTR_JVMPI_METHODS);
    return 1;
}
