// What the viewer library's benchmarks share: a monotonic clock, this process's CPU time, and its peak
// resident memory with a way to start measuring the peak afresh.
#ifndef ZVNATIVE_BENCH_SUPPORT_H
#define ZVNATIVE_BENCH_SUPPORT_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

namespace zvbench {

inline double seconds(clockid_t clock = CLOCK_MONOTONIC) {
    struct timespec t;
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

inline double cpuSeconds() {
    return seconds(CLOCK_PROCESS_CPUTIME_ID);
}

// A field of /proc/self/status in bytes (VmRSS, VmHWM).
inline long long statusBytes(const char* field) {
    FILE* f = fopen("/proc/self/status", "r");
    if (f == nullptr) return -1;
    char line[256];
    long long kib = -1;
    size_t n = strlen(field);
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, field, n) == 0 && line[n] == ':') kib = atoll(line + n + 1);
    }
    fclose(f);
    return kib < 0 ? -1 : kib * 1024;
}

// Sets the peak resident size back to the current one, so that VmHWM then shows the peak of what follows.
inline bool resetPeak() {
    FILE* f = fopen("/proc/self/clear_refs", "w");
    if (f == nullptr) return false;
    bool ok = fputs("5", f) >= 0;
    return fclose(f) == 0 && ok;
}

// The machine's one-minute load average, to read the figures by: other work slows random memory access.
inline void printLoad() {
    FILE* f = fopen("/proc/loadavg", "r");
    double load = -1;
    if (f != nullptr) {
        if (fscanf(f, "%lf", &load) != 1) load = -1;
        fclose(f);
    }
    printf("(load average %.1f)\n", load);
}

}  // namespace zvbench

#endif
