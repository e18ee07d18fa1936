// A test client that rewrites the program's class RewriteScenario as it loads: a call of the AgentInfo
// natives at every method entry, before every return and at every line start. It counts
// the events the natives deliver and writes them to ZV_ADAPTER_LOG when the program exits:
//   rewritten|<class>|<methods>        calls|<class>.<method>|<entries>|<exits>
//   line|<line>|<times>                program_exit (last)
// It takes method events from the natives only: it switches the profiler-interface method events off.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "hook_rewriter.h"
#include "zvapi.h"

namespace {

const char kHolder[] = "com/vdx/zorvak/agentinfo/AgentInfo";
const char kProgramClass[] = "RewriteScenario";

std::mutex lock;  // guards the log and the line counts
FILE* log = nullptr;
std::map<uint32_t, long> lineCounts;
thread_local std::vector<ZVAPI_Method*> callStack;
InstrumentTargets targets;

void hook(ZVAPI_ClassLoadHook* h) {
    HookRewrite done =
        rewriteAtHook(h, targets, [](const std::string& name) { return name == kProgramClass; });
    if (done.outcome != HookRewrite::Outcome::kRewritten) return;
    std::lock_guard<std::mutex> hold(lock);
    if (log != nullptr) std::fprintf(log, "rewritten|%s|%ld\n", done.name.c_str(), done.methods);
}

void target(CallTarget& t, const char* method, const char* descriptor) {
    t.className = kHolder;
    t.methodName = method;
    t.descriptor = descriptor;
}

void writeCounts() {
    UT_Lock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
    std::lock_guard<std::mutex> hold(lock);
    for (ZVAPI_Iterator* it = AG_GetMethods(nullptr); it != nullptr; it = AG_GetMethods(it)) {
        auto* m = static_cast<ZVAPI_Method*>(it->item);
        uintptr_t counts = __atomic_load_n(&m->clientData, __ATOMIC_RELAXED);
        if (counts == 0 || m->owner == nullptr) continue;
        std::fprintf(log, "calls|%s.%s|%lu|%lu\n", m->owner->name, m->name,
                     static_cast<unsigned long>(counts & 0xFFFFFFFFu),
                     static_cast<unsigned long>(counts >> 32));
    }
    for (const auto& [line, times] : lineCounts) std::fprintf(log, "line|%u|%ld\n", line, times);
    std::fputs("program_exit\n", log);
    std::fflush(log);
    UT_UnLock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
}

int32_t dispatch(ZVAPI_Event* e) {
    switch (e->id) {
        case ZVAPI_EVENT_CLASS_LOAD_HOOK:
            hook(e->payload.classLoadHook.hook);
            break;
        case ZVAPI_EVENT_METHOD_ENTRY: {
            ZVAPI_Method* m = e->payload.methodEntry.method;
            callStack.push_back(m);
            if (m != nullptr) __atomic_fetch_add(&m->clientData, uintptr_t{1}, __ATOMIC_RELAXED);
            break;
        }
        case ZVAPI_EVENT_METHOD_EXIT:
            if (!callStack.empty()) {
                ZVAPI_Method* m = callStack.back();
                callStack.pop_back();
                if (m != nullptr) __atomic_fetch_add(&m->clientData, uintptr_t{1} << 32, __ATOMIC_RELAXED);
            }
            break;
        case ZVAPI_EVENT_LINE_EXECUTE: {
            std::lock_guard<std::mutex> hold(lock);
            ++lineCounts[e->payload.lineExecute.line];
            break;
        }
        case ZVAPI_EVENT_PROGRAM_EXIT:
            if (log != nullptr) writeCounts();
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int Zorvak_Initialize(char**) {
    const char* path = std::getenv("ZV_ADAPTER_LOG");
    if (path != nullptr) log = std::fopen(path, "w");
    target(targets.entry, "methodEntry", "()V");
    target(targets.exit, "methodExit", "()V");
    target(targets.line, "lineExecute", "(I)V");
    int client = AG_RegisterDll("rewriter", dispatch);
    for (int32_t id : {ZVAPI_EVENT_CLASS_LOAD_HOOK, ZVAPI_EVENT_METHOD_ENTRY, ZVAPI_EVENT_METHOD_EXIT,
                       ZVAPI_EVENT_LINE_EXECUTE, ZVAPI_EVENT_PROGRAM_EXIT, ZVAPI_EVENT_CLASS_LOAD})
        AG_RegisterEvent(client, id, reinterpret_cast<void*>(1));
    AG_SetInstrumentation(ZVAPI_INSTR_KODEX_METHODS, ZVAPI_INSTR_JVMPI_METHODS);
    return 1;
}
