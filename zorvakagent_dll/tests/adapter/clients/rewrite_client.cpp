// A test client that rewrites the program's classes as they load (those named in ZV_REWRITE_ONLY,
// comma-separated; RewriteScenario when unset): a call of the AgentInfo natives at every method entry,
// before every return and at every line start. The entries are the numbered ones, each method passing
// the number the agent gave out for it, unless ZV_REWRITE_FORM=plain asks for the natives without
// numbers. It counts the events the natives deliver per method record and writes them to ZV_ADAPTER_LOG
// when the program exits:
//   rewritten|<class>|<methods>        calls|<class>.<method>|<entries>|<exits>
//   line|<line>|<times>                program_exit (last)
//   callers|<entries checked>|<entries whose method was not the calling frame's>|<null methods>
// With ZV_REWRITE_CHECK_CALLERS set, every entry's method is checked against the method of the Java
// frame that called the native (JVMTI's frame below it), the one thing the number must name.
// It takes method events from the natives only: it switches the profiler-interface method events off.
#include <jni.h>
#include <jvmti.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hook_rewriter.h"
#include "zvtables.h"

namespace {

const char kHolder[] = "com/vdx/zorvak/agentinfo/AgentInfo";
std::set<std::string> rewritten = {"RewriteScenario"};
EntryForm form = EntryForm::kNumbered;
jvmtiEnv* callerJvmti = nullptr;  // set at VM init when callers are checked
std::atomic<long> checkedEntries{0}, wrongCallers{0}, nullMethods{0};

std::mutex lock;  // guards the log and the line counts
FILE* log = nullptr;
std::map<uint32_t, long> lineCounts;
thread_local std::vector<ZVAPI_Method*> callStack;
InstrumentTargets targets;

void hook(ZVAPI_ClassLoadHook* h) {
    HookRewrite done = rewriteAtHook(
        h, targets, [](const std::string& name) { return rewritten.count(name) != 0; }, form);
    if (done.outcome != HookRewrite::Outcome::kRewritten) return;
    std::lock_guard<std::mutex> hold(lock);
    if (log != nullptr) std::fprintf(log, "rewritten|%s|%ld\n", done.name.c_str(), done.methods);
}

// The method whose code called the native: the Java frame right below it.
void checkCaller(ZVAPI_Method* delivered) {
    if (delivered == nullptr) ++nullMethods;
    if (callerJvmti == nullptr) return;
    jmethodID caller = nullptr;
    jlocation location = 0;
    if (callerJvmti->GetFrameLocation(nullptr, 1, &caller, &location) != JVMTI_ERROR_NONE) return;
    ++checkedEntries;
    UT_Lock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
    ZVAPI_Method* expected = clientPart(AG_GetHashedMethod(reinterpret_cast<uintptr_t>(caller)));
    UT_UnLock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
    if (expected != delivered) ++wrongCallers;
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
    std::fprintf(log, "callers|%ld|%ld|%ld\n", checkedEntries.load(), wrongCallers.load(),
                 nullMethods.load());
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
            checkCaller(m);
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
        case ZVAPI_EVENT_VM_INIT:
            if (std::getenv("ZV_REWRITE_CHECK_CALLERS") != nullptr) {
                JavaVM* vm = nullptr;
                auto* env = static_cast<JNIEnv*>(e->payload.vmInit.environment);
                if (env->GetJavaVM(&vm) == JNI_OK)
                    vm->GetEnv(reinterpret_cast<void**>(&callerJvmti), JVMTI_VERSION_1_2);
            }
            break;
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
    if (const char* only = std::getenv("ZV_REWRITE_ONLY")) {
        rewritten.clear();
        std::istringstream names(only);
        for (std::string name; std::getline(names, name, ',');) rewritten.insert(name);
    }
    const char* chosen = std::getenv("ZV_REWRITE_FORM");
    if (chosen != nullptr && std::string(chosen) == "plain") form = EntryForm::kPlain;
    if (form == EntryForm::kNumbered) target(targets.entry, "methodEntryNumbered", "(I)V");
    int client = AG_RegisterDll("rewriter", dispatch);
    for (int32_t id :
         {ZVAPI_EVENT_CLASS_LOAD_HOOK, ZVAPI_EVENT_METHOD_ENTRY, ZVAPI_EVENT_METHOD_EXIT,
          ZVAPI_EVENT_LINE_EXECUTE, ZVAPI_EVENT_PROGRAM_EXIT, ZVAPI_EVENT_CLASS_LOAD, ZVAPI_EVENT_VM_INIT})
        AG_RegisterEvent(client, id, reinterpret_cast<void*>(1));
    AG_SetInstrumentation(ZVAPI_INSTR_KODEX_METHODS, ZVAPI_INSTR_JVMPI_METHODS);
    return 1;
}
