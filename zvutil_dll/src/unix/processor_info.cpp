#include "processor_info.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

namespace zvutil {
namespace {

const char kCpuRoot[] = "/sys/devices/system/cpu";

bool sysfsPresent() {
    struct stat st;
    return stat(kCpuRoot, &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads one unsigned number from a small file; false with errno set when there is none.
bool readNumber(const char* path, uint64_t* value) {
    FILE* f = fopen(path, "r");
    if (f == nullptr) return false;
    unsigned long long v = 0;
    const int got = fscanf(f, "%llu", &v);
    fclose(f);
    if (got != 1) {
        errno = EIO;
        return false;
    }
    *value = v;
    return true;
}

// The "cpu MHz" line of processor id in /proc/cpuinfo, in kHz; 0 when absent.
uint64_t cpuinfoKhz(int id) {
    FILE* f = fopen("/proc/cpuinfo", "r");
    if (f == nullptr) return 0;
    char line[512];
    int current = -1;
    uint64_t khz = 0;
    while (fgets(line, sizeof line, f) != nullptr) {
        int n;
        double mhz;
        if (sscanf(line, "processor : %d", &n) == 1) {
            if (current == id) break;
            current = n;
        } else if (current == id && sscanf(line, "cpu MHz : %lf", &mhz) == 1 && mhz > 0) {
            khz = (uint64_t)(mhz * 1000.0 + 0.5);
            break;
        }
    }
    fclose(f);
    return khz;
}

}  // namespace

int countUsableProcessors(const cpu_set_t& allowed) {
    int n = 0;
    for (int id = 0; id < kProcessorLimit; ++id) {
        int error;
        if (queryProcessor(id, allowed, &error) == ProcessorState::kOnline) ++n;
    }
    return n;
}

ProcessorState queryProcessor(int id, const cpu_set_t& allowed, int* error) {
    if (!sysfsPresent()) return CPU_ISSET(id, &allowed) ? ProcessorState::kOnline : ProcessorState::kMissing;
    char path[96];
    snprintf(path, sizeof path, "%s/cpu%d", kCpuRoot, id);
    struct stat st;
    if (stat(path, &st) != 0) {
        if (errno == ENOENT) return ProcessorState::kMissing;
        *error = errno;
        return ProcessorState::kError;
    }
    // A processor that cannot be taken offline (usually cpu0) has no "online" file.
    snprintf(path, sizeof path, "%s/cpu%d/online", kCpuRoot, id);
    uint64_t online = 1;
    if (!readNumber(path, &online) && errno != ENOENT) {
        *error = errno;
        return ProcessorState::kError;
    }
    // One this process may not run on is as good as offline for it: it can neither be tested nor used.
    if (online == 0 || !CPU_ISSET(id, &allowed)) return ProcessorState::kOffline;
    return ProcessorState::kOnline;
}

bool nominalClockKhz(int id, uint64_t* khz, bool* missing, int* error) {
    *missing = false;
    *khz = 0;
    char path[128];
    snprintf(path, sizeof path, "%s/cpu%d", kCpuRoot, id);
    struct stat st;
    if (sysfsPresent() && stat(path, &st) != 0) {
        if (errno == ENOENT) {
            *missing = true;
            return true;
        }
        *error = errno;
        return false;
    }
    // The base frequency is what the counter runs at; the highest scaling frequency is the next
    // best; the kernel's own reading in /proc/cpuinfo serves where there is no frequency scaling.
    static const char* const kSources[] = {"cpufreq/base_frequency", "cpufreq/cpuinfo_max_freq"};
    for (const char* source : kSources) {
        snprintf(path, sizeof path, "%s/cpu%d/%s", kCpuRoot, id, source);
        uint64_t value;
        if (readNumber(path, &value)) {
            *khz = value;
            return true;
        }
    }
    *khz = cpuinfoKhz(id);
    if (*khz == 0 && !sysfsPresent()) *missing = true;
    return true;
}

}  // namespace zvutil
