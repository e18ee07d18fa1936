// Cost of one uncontended acquire/release pair of the locks on the agent's hot paths, beside a bare
// pthread mutex pair in the same run. The process runs an idle second thread throughout, as every user
// of these locks (a JVM) does: glibc drops the atomic instructions of its mutexes while a process has
// a single thread, which would make the bare pair look several times cheaper than it ever is in use.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <unistd.h>

#include <thread>

#include "ut_thread.h"

namespace {

void BM_PthreadMutexPair(benchmark::State& state) {
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    for (auto _ : state) {
        pthread_mutex_lock(&m);
        benchmark::ClobberMemory();
        pthread_mutex_unlock(&m);
    }
}
BENCHMARK(BM_PthreadMutexPair);

void BM_NamedLockPair(benchmark::State& state) {
    for (auto _ : state) {
        UT_Lock(__FILE__, __LINE__, 0);
        benchmark::ClobberMemory();
        UT_UnLock(__FILE__, __LINE__, 0);
    }
}
BENCHMARK(BM_NamedLockPair);

void BM_QuickLockPair(benchmark::State& state) {
    static int32_t handle = 0;
    for (auto _ : state) {
        UT_quicklock(&handle);
        benchmark::ClobberMemory();
        UT_quickunlock(&handle);
    }
}
BENCHMARK(BM_QuickLockPair);

void BM_RecursiveMutexPair(benchmark::State& state) {
    UT_RecursiveMutex m;
    UT_MutexInit(&m);
    for (auto _ : state) {
        UT_MutexLock(&m);
        benchmark::ClobberMemory();
        UT_MutexUnlock(&m);
    }
    UT_MutexDestroy(&m);
}
BENCHMARK(BM_RecursiveMutexPair);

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
