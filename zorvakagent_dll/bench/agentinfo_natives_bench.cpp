// Cost of the AgentInfo natives without a VM: the early return without a callback, and entry and exit
// with a counting client (thread-local look-up, method look-up, the bracket, the indirect call), for
// the plain entry and the numbered one. The plain entry's caller look-up is a stub here; in a JVM it is
// the VM's frame-location query, which the numbered entry does without.
#include <benchmark/benchmark.h>
#include <jni.h>

#include "zvtables.h"

extern "C" {
JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntry(JNIEnv*, jclass);
JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_methodExit(JNIEnv*, jclass);
JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_lineExecute(JNIEnv*, jclass, jint);
JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryNumbered(JNIEnv*, jclass, jint);
}

namespace {

JNIEnv* const kCaller = reinterpret_cast<JNIEnv*>(uintptr_t{0x7000});
uint64_t delivered = 0;

int32_t countEvent(ZVAPI_Event*) {
    ++delivered;
    return 0;
}

uintptr_t callerOf(void* env) {
    return reinterpret_cast<uintptr_t>(env);
}

int32_t client() {
    static int32_t number = [] {
        initSuspendVars();
        int32_t n = AG_RegisterDll("bench", countEvent);
        AG_AddHashedMethod(new AG_HashedMethod(reinterpret_cast<uintptr_t>(kCaller)));
        GetMethodId = callerOf;
        return n;
    }();
    return number;
}

void listen(bool on) {
    void* marker = on ? reinterpret_cast<void*>(1) : nullptr;
    AG_RegisterEvent(client(), ZVAPI_EVENT_METHOD_ENTRY, marker);
    AG_RegisterEvent(client(), ZVAPI_EVENT_METHOD_EXIT, marker);
}

void BM_EntryExitWithoutCallback(benchmark::State& state) {
    listen(false);
    for (auto _ : state) {
        Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntry(kCaller, nullptr);
        Java_com_vdx_zorvak_agentinfo_AgentInfo_methodExit(kCaller, nullptr);
    }
}
BENCHMARK(BM_EntryExitWithoutCallback);

void BM_EntryExitDelivered(benchmark::State& state) {
    listen(true);
    for (auto _ : state) {
        Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntry(kCaller, nullptr);
        Java_com_vdx_zorvak_agentinfo_AgentInfo_methodExit(kCaller, nullptr);
    }
    benchmark::DoNotOptimize(delivered);
}
BENCHMARK(BM_EntryExitDelivered);

void BM_NumberedEntryExitDelivered(benchmark::State& state) {
    listen(true);
    jint number = AG_ReserveMethodNumber("bench/Target", "work", "(I)I");  // unbound: a null method
    for (auto _ : state) {
        Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryNumbered(kCaller, nullptr, number);
        Java_com_vdx_zorvak_agentinfo_AgentInfo_methodExit(kCaller, nullptr);
    }
    benchmark::DoNotOptimize(delivered);
}
BENCHMARK(BM_NumberedEntryExitDelivered);

void BM_LineExecute(benchmark::State& state) {
    listen(false);
    jint line = 0;
    for (auto _ : state) Java_com_vdx_zorvak_agentinfo_AgentInfo_lineExecute(kCaller, nullptr, ++line);
    benchmark::DoNotOptimize(delivered);
}
BENCHMARK(BM_LineExecute);

// Two lock/unlock pairs of susp_mutex, what the bracket of one native took before it ran lock-free.
void BM_TwoSuspMutexPairs(benchmark::State& state) {
    client();
    for (auto _ : state) {
        UT_MutexLock(&susp_mutex);
        UT_MutexUnlock(&susp_mutex);
        UT_MutexLock(&susp_mutex);
        UT_MutexUnlock(&susp_mutex);
    }
}
BENCHMARK(BM_TwoSuspMutexPairs);

}  // namespace

BENCHMARK_MAIN();
