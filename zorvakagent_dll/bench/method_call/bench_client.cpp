// The method-call benchmark's client (the "profiler" library). ZV_BENCH_MODE picks what BenchTarget
// is rewritten to call at entry and before its return:
//   natives  the agent's methodEntry/methodExit; the client counts the entry and exit events
//   numbered the agent's methodEntryNumbered(number)/methodExit; the client counts the events
//   numbered-timing  the same natives; the client reads the cycle counter at entry and exit and keeps a
//            per-thread stack of entered methods, charging each its elapsed cycles (what a profiler does)
//   silent   the agent's natives with no client listening (they return before the look-up and bracket)
//   nocaller the agent's natives and the counting client, without the caller look-up (GetMethodId unset)
//   frame    BenchNatives.frame (a JNI native that looks up the caller's frame location) and .nop
//   nop      BenchNatives.nop, an empty JNI native, at both places
//   floor    BenchFloor.enter/exit, empty Java static methods
//   jvmti    nothing rewritten; the client counts the profiler interface's method events
// The counts go to standard error at program exit. Only the benchmark thread calls the counted
// methods, so the counters are plain relaxed loads and stores (no locked read-modify-write).
#include <jni.h>
#include <jvmti.h>
#include <x86intrin.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hook_rewriter.h"
#include "zvapi.h"

namespace {

const char kTarget[] = "BenchTarget";

std::string mode;
InstrumentTargets targets;
EntryForm form = EntryForm::kPlain;
bool timing = false;
std::atomic<long> entries{0}, exits{0};
jvmtiEnv* frameJvmti = nullptr;  // set once at instrumentation-ready, read by frame()

void bump(std::atomic<long>& counter) {
    counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// The timing client's per-thread stack of entered methods and their start cycles. Its storage grows
// only while the stack is deeper than ever before, so a steady call pattern allocates nothing.
struct Activation {
    ZVAPI_Method* method;
    uint64_t start;
};
thread_local std::vector<Activation> activations;
std::atomic<uint64_t> timedCycles{0};

void timedEntry(ZVAPI_Method* method) {
    activations.push_back({method, __rdtsc()});
}

void timedExit() {
    uint64_t now = __rdtsc();
    if (activations.empty()) return;
    Activation top = activations.back();
    activations.pop_back();
    uint64_t spent = now - top.start;
    if (top.method != nullptr) top.method->clientData += spent;  // only the benchmark thread runs it
    timedCycles.store(timedCycles.load(std::memory_order_relaxed) + spent, std::memory_order_relaxed);
}

void JNICALL nop(JNIEnv*, jclass) {}

void JNICALL frame(JNIEnv*, jclass) {
    jmethodID method = nullptr;
    jlocation location = 0;
    if (frameJvmti != nullptr) frameJvmti->GetFrameLocation(nullptr, 1, &method, &location);
}

void registerBenchNatives(JNIEnv* env) {
    JavaVM* vm = nullptr;
    if (env->GetJavaVM(&vm) == JNI_OK) vm->GetEnv(reinterpret_cast<void**>(&frameJvmti), JVMTI_VERSION_1_2);
    jclass natives = env->FindClass("BenchNatives");
    if (natives == nullptr) {
        env->ExceptionClear();
        std::fputs("bench_client: BenchNatives not found\n", stderr);
        return;
    }
    JNINativeMethod methods[] = {
        {const_cast<char*>("nop"), const_cast<char*>("()V"), reinterpret_cast<void*>(&nop)},
        {const_cast<char*>("frame"), const_cast<char*>("()V"), reinterpret_cast<void*>(&frame)}};
    if (env->RegisterNatives(natives, methods, 2) != JNI_OK) {
        env->ExceptionClear();
        std::fputs("bench_client: cannot register the BenchNatives natives\n", stderr);
    }
    env->DeleteLocalRef(natives);
}

void rewrite(ZVAPI_ClassLoadHook* hook) {
    if (!targets.entry.present()) return;
    HookRewrite done = rewriteAtHook(
        hook, targets, [](const std::string& name) { return name == kTarget; }, form);
    if (done.name != kTarget) return;
    if (done.outcome != HookRewrite::Outcome::kRewritten || done.methods == 0) {
        std::fprintf(stderr, "bench_client: %s not rewritten\n", kTarget);
        return;
    }
    std::fprintf(stderr, "bench_client: %s rewritten for %s (%ld methods)\n", kTarget, mode.c_str(),
                 done.methods);
}

int32_t dispatch(ZVAPI_Event* e) {
    switch (e->id) {
        case ZVAPI_EVENT_METHOD_ENTRY:
            if (timing) timedEntry(e->payload.methodEntry.method);
            bump(entries);
            break;
        case ZVAPI_EVENT_METHOD_EXIT:
            if (timing) timedExit();
            bump(exits);
            break;
        case ZVAPI_EVENT_CLASS_LOAD_HOOK:
            rewrite(e->payload.classLoadHook.hook);
            break;
        case ZVAPI_EVENT_VM_INIT:
            if (mode == "nocaller") GetMethodId = nullptr;
            break;
        case ZVAPI_EVENT_INSTRUMENTATION_READY:
            registerBenchNatives(static_cast<JNIEnv*>(e->payload.instrumentationReady.environment));
            break;
        case ZVAPI_EVENT_PROGRAM_EXIT:
            std::fprintf(stderr, "bench_client: mode %s entries %ld exits %ld cycles %llu\n", mode.c_str(),
                         entries.load(), exits.load(), static_cast<unsigned long long>(timedCycles.load()));
            break;
        default:
            break;
    }
    return 0;
}

void target(CallTarget& t, const std::string& klass, const char* method, const char* descriptor = "()V") {
    t.className = klass;
    t.methodName = method;
    t.descriptor = descriptor;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int Zorvak_Initialize(char**) {
    const char* chosen = std::getenv("ZV_BENCH_MODE");
    mode = chosen != nullptr ? chosen : "natives";
    ZVAPI_Interface* table = AG_GetZVAPIInterface();
    std::string holder = table != nullptr && table->getKODEXClass != nullptr ? table->getKODEXClass() : "";
    const bool numbered = mode == "numbered" || mode == "numbered-timing";
    const bool counting = mode == "natives" || mode == "nocaller" || mode == "jvmti" || numbered;
    timing = mode == "numbered-timing";
    if (numbered) {
        form = EntryForm::kNumbered;
        target(targets.entry, holder, "methodEntryNumbered", "(I)V");
        target(targets.exit, holder, "methodExit");
    } else if (mode == "natives" || mode == "silent" || mode == "nocaller") {
        target(targets.entry, holder, "methodEntry");
        target(targets.exit, holder, "methodExit");
    } else if (mode == "frame") {
        target(targets.entry, "BenchNatives", "frame");
        target(targets.exit, "BenchNatives", "nop");
    } else if (mode == "nop") {
        target(targets.entry, "BenchNatives", "nop");
        target(targets.exit, "BenchNatives", "nop");
    } else if (mode == "floor") {
        target(targets.entry, "BenchFloor", "enter");
        target(targets.exit, "BenchFloor", "exit");
    } else if (mode != "jvmti") {
        std::fprintf(stderr, "bench_client: unknown mode %s\n", mode.c_str());
        return 0;
    }
    int client = AG_RegisterDll("bench", dispatch);
    std::vector<int32_t> events = {ZVAPI_EVENT_CLASS_LOAD, ZVAPI_EVENT_CLASS_LOAD_HOOK, ZVAPI_EVENT_VM_INIT,
                                   ZVAPI_EVENT_INSTRUMENTATION_READY, ZVAPI_EVENT_PROGRAM_EXIT};
    if (counting) {
        events.push_back(ZVAPI_EVENT_METHOD_ENTRY);
        events.push_back(ZVAPI_EVENT_METHOD_EXIT);
    }
    for (int32_t id : events) AG_RegisterEvent(client, id, reinterpret_cast<void*>(1));
    // The agent forces the profiler interface's method events on this VM; rewriting modes switch them off.
    if (mode != "jvmti") AG_SetInstrumentation(ZVAPI_INSTR_KODEX_METHODS, ZVAPI_INSTR_JVMPI_METHODS);
    return 1;
}
