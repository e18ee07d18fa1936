// The demo analysis client, loaded by the agent as the "profiler" library. It counts the calls and
// the inclusive wall time of every method from the method entry and exit events, notes classes,
// threads and collections, and at program exit writes a short report to standard error, or to the
// file named by the client option -zv_demo_report=FILE.
// Dispatch runs on many threads at once: call stacks are per thread, the figures are atomics, and
// the report's thread-name list is the only lock, taken at thread start and at exit.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "call_stack.h"
#include "demo_report.h"
#include "ut_options.h"
#include "zvapi.h"

namespace {

// Never destroyed: daemon threads may still deliver events while the process runs its exit handlers.
zvdemo::DemoReport& report = *new zvdemo::DemoReport();
std::string reportPath;  // written at start-up only; empty: standard error
std::atomic<bool> reported{false};
std::atomic<uint64_t> vmInitNanos{0};

thread_local zvdemo::CallStack callStack;

// steady_clock is CLOCK_MONOTONIC here: wall time that never steps back.
uint64_t nowNanos() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

void writeReport() {
    if (reported.exchange(true)) return;
    FILE* out = stderr;
    if (!reportPath.empty()) {
        out = std::fopen(reportPath.c_str(), "w");
        if (out == nullptr) {
            std::fprintf(stderr, "zvdemo: cannot write the report to %s: %s\n", reportPath.c_str(),
                         std::strerror(errno));
            out = stderr;
        }
    }
    uint64_t init = vmInitNanos.load();
    if (init != 0)
        std::fprintf(out, "run time from VM init: %.1f ms\n", static_cast<double>(nowNanos() - init) / 1e6);
    report.write(out, zvdemo::collectMethodLines());
    if (out != stderr) std::fclose(out);
}

int32_t dispatch(ZVAPI_Event* event) {
    switch (event->id) {
        case ZVAPI_EVENT_METHOD_ENTRY:
            callStack.entered(event->payload.methodEntry.method, nowNanos());
            break;
        case ZVAPI_EVENT_METHOD_EXIT:
            callStack.exited(nowNanos());
            break;
        case ZVAPI_EVENT_CLASS_LOAD:
            report.classLoaded();
            break;
        case ZVAPI_EVENT_THREAD_START:
            report.threadStarted(event->payload.threadStart.thread->name);
            break;
        case ZVAPI_EVENT_THREAD_END:
            report.threadEnded();
            break;
        case ZVAPI_EVENT_GC_START:
            report.collectionStarted(nowNanos());
            break;
        case ZVAPI_EVENT_GC_FINISH:
            report.collectionFinished(nowNanos());
            break;
        case ZVAPI_EVENT_VM_INIT:
            vmInitNanos.store(nowNanos());
            break;
        case ZVAPI_EVENT_PROGRAM_EXIT:
            writeReport();
            break;
        default:
            break;
    }
    return 0;
}

void readOptions(char** words) {
    for (char** word = words; word != nullptr && *word != nullptr; ++word) {
        if (!UT_compareOption(*word, "-zv_demo_report")) continue;
        char* value = UT_getOptionValue(*word);
        if (value == nullptr) {
            std::fprintf(stderr, "zvdemo: %s names no file; the report goes to standard error\n", *word);
            continue;
        }
        reportPath = value;
        std::free(value);
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int Zorvak_Initialize(char** words) {
    readOptions(words);
    int32_t client = AG_RegisterDll("zvdemo", dispatch);
    if (client < 0) return 0;
    const int32_t events[] = {ZVAPI_EVENT_CLASS_LOAD,   ZVAPI_EVENT_METHOD_ENTRY, ZVAPI_EVENT_METHOD_EXIT,
                              ZVAPI_EVENT_THREAD_START, ZVAPI_EVENT_THREAD_END,   ZVAPI_EVENT_GC_START,
                              ZVAPI_EVENT_GC_FINISH,    ZVAPI_EVENT_VM_INIT,      ZVAPI_EVENT_PROGRAM_EXIT};
    for (int32_t id : events) AG_RegisterEvent(client, id, reinterpret_cast<void*>(1));
    return 1;
}
