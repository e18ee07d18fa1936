// Hot paths of the agent core, each to be read against one uncontended pthread_mutex_lock/unlock pair
// measured in the same run: dispatch to one client, method look-up among 40,000 methods, and the
// thread's record. An idle second thread runs throughout, as in every VM: glibc drops the atomic
// instructions of its mutexes while a process has one thread, which would flatter the pair.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "zvtables.h"

namespace {

pthread_mutex_t plainMutex = PTHREAD_MUTEX_INITIALIZER;

// Nanoseconds of one uncontended lock/unlock pair, measured once in this run.
double pairNanoseconds() {
    static double ns = [] {
        constexpr int kRounds = 4000000;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRounds; ++i) {
            pthread_mutex_lock(&plainMutex);
            pthread_mutex_unlock(&plainMutex);
        }
        std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
        return spent.count() / kRounds;
    }();
    return ns;
}

// Runs body for every iteration and reports its cost in mutex pairs as the counter "pairs".
template <typename Body>
void timedInPairs(benchmark::State& state, Body body) {
    double pair = pairNanoseconds();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) body();
    std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    if (state.iterations() > 0) state.counters["pairs"] = spent.count() / state.iterations() / pair;
}

void BM_PthreadMutexPair(benchmark::State& state) {
    for (auto _ : state) {
        pthread_mutex_lock(&plainMutex);
        pthread_mutex_unlock(&plainMutex);
    }
}
BENCHMARK(BM_PthreadMutexPair);

// One lock/unlock of susp_mutex, which the bracket takes only while a suspension is requested.
void BM_SuspMutexPair(benchmark::State& state) {
    initSuspendVars();
    timedInPairs(state, [] {
        UT_MutexLock(&susp_mutex);
        UT_MutexUnlock(&susp_mutex);
    });
}
BENCHMARK(BM_SuspMutexPair);

int32_t oneClient(ZVAPI_Event* e) {
    benchmark::DoNotOptimize(e);
    return 1;
}

int marker;

void BM_DispatchEventOneClient(benchmark::State& state) {
    static bool registered = false;
    if (!registered) {
        initSuspendVars();
        int32_t id = AG_RegisterDll("bench", oneClient);
        AG_RegisterEvent(id, ZVAPI_EVENT_METHOD_ENTRY, &marker);
        registered = true;
    }
    ZVAPI_Event e{};
    e.id = ZVAPI_EVENT_METHOD_ENTRY;
    AG_DispatchEvent(&e);  // the thread's record exists before timing starts
    timedInPairs(state, [&] { benchmark::DoNotOptimize(AG_DispatchEvent(&e)); });
}
BENCHMARK(BM_DispatchEventOneClient);

// VM method identifiers are heap addresses: spaced, not consecutive.
constexpr int kMethods = 40000;
constexpr uintptr_t kMethodBase = 0x7f3a12000000u;
constexpr uintptr_t kMethodStride = 0x28;

void BM_GetHashedMethod40000(benchmark::State& state) {
    static AG_HashedMethod* methods = nullptr;  // kept for the process, as the agent keeps its records
    if (methods == nullptr) {
        methods = new AG_HashedMethod[kMethods];
        for (int i = 0; i < kMethods; ++i) {
            methods[i].set_vmid(kMethodBase + i * kMethodStride);
            AG_AddHashedMethod(&methods[i]);
        }
    }
    uint32_t i = 0;
    timedInPairs(state, [&] {
        benchmark::DoNotOptimize(AG_GetHashedMethod(kMethodBase + (i % kMethods) * kMethodStride));
        i += 7919;  // wander over the table rather than hit one chain
    });
}
BENCHMARK(BM_GetHashedMethod40000);

void BM_GetThreadLocalStorage(benchmark::State& state) {
    AG_GetThreadLocalStorage();
    timedInPairs(state, [] { benchmark::DoNotOptimize(AG_GetThreadLocalStorage()); });
}
BENCHMARK(BM_GetThreadLocalStorage);

}  // namespace

int main(int argc, char** argv) {
    std::thread idle([] {
        for (;;) pause();
    });
    idle.detach();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
