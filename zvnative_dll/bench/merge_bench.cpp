// Coverage merge benchmark (run by hand): I inputs of M methods each (20 methods a class, 10 lines a
// method), merged into one; seconds and MB/s of input, against a floor of opening every input and
// walking its three record streams without decoding them.
//   zvnative_merge_bench [inputs=100] [methods=5000] [directory=/tmp]
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "coverage_files.h"
#include "ut_error.h"
#include "zvnative.h"

namespace {

// The seed changes the run name and the counts but no class or method name, so with the defaults
// all 100 inputs describe the same 5000 methods. Methods come in whole classes of 20: asking for
// 50 yields 40.
zvtest::CoverageInput makeInput(int methods, int seed) {
    zvtest::CoverageInput in;
    in.runName = "run " + std::to_string(seed);
    for (int c = 0; c < methods / 20; ++c) {
        zvtest::CoverageClass k{"com/example/pkg" + std::to_string(c % 17) + "/Class" + std::to_string(c),
                                {}};
        for (int m = 0; m < 20; ++m) {
            zvtest::CoverageMethod method{"method" + std::to_string(m),
                                          "(ILjava/lang/String;)V",
                                          10,
                                          100 + m * 12,
                                          1 + (seed + m) % 50,
                                          {}};
            for (int line = 0; line < 10; ++line) {
                if ((line + seed) % 5 != 0) method.lineCounts[line] = (line * seed) % 1000;
            }
            k.methods.push_back(method);
        }
        in.classes.push_back(k);
    }
    return in;
}

// A file that cannot be examined counts as 0 bytes.
long long fileBytes(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : 0;
}

// Counts records without looking at their bodies, and closes each input before opening the next.
// The CPU seconds returned are the divisor for the merge's own.
double readFloor(const std::vector<std::string>& paths) {
    double t0 = zvbench::cpuSeconds();
    long records = 0;
    for (const std::string& p : paths) {
        int fileid = UT_OpenFile(p.c_str(), 0, UT_SNAPSHOT_IDENTIFIER_MASK);
        for (uint32_t type : {UT_SECTION_SYMBOL_TABLE, UT_SECTION_METHOD_DATA, UT_SECTION_LINE_INFO}) {
            UT_RecordWalk walk;
            UT_RecordWalkStart(&walk, UT_Read(fileid, type), size_t(UT_FileSize(fileid, type)));
            const unsigned char* body;
            size_t size;
            while (UT_RecordWalkNext(&walk, &body, &size) >= 0) ++records;
        }
        UT_CloseFile(fileid);
    }
    double t = zvbench::cpuSeconds() - t0;
    printf("  floor, open and walk every record (%ld records): %.3f s CPU\n", records, t);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    int inputs = argc > 1 ? atoi(argv[1]) : 100;
    int methods = argc > 2 ? atoi(argv[2]) : 5000;
    // The process id keeps runs that share a parent directory apart. Because mkdir fails on an
    // existing directory, the files removed at the end are ones this run wrote.
    std::string dir =
        std::string(argc > 3 ? argv[3] : "/tmp") + "/zvnative-merge-bench-" + std::to_string(getpid());
    if (mkdir(dir.c_str(), 0700) != 0) {
        perror(dir.c_str());
        return 1;
    }
    std::vector<std::string> paths;
    std::vector<const char*> names;
    long long bytes = 0;
    for (int i = 0; i < inputs; ++i) {
        paths.push_back(dir + "/input" + std::to_string(i) + ".zvc");
        // Seeds start at 1 because a seed of 0 would make every line count 0.
        if (!zvtest::writeCoverageFile(paths.back(), makeInput(methods, i + 1))) {
            fprintf(stderr, "could not write %s\n", paths.back().c_str());
            return 1;
        }
        bytes += fileBytes(paths.back());
    }
    // The pointers are taken only once the list of paths is complete: a push_back that reallocates
    // moves the strings, and pointers to short ones would dangle.
    for (const std::string& p : paths) names.push_back(p.c_str());
    printf("%d inputs of %d methods, %.1f MB in all\n", inputs, methods, bytes / 1e6);
    double floor = readFloor(paths);
    std::string output = dir + "/merged.zvc";
    // Both clocks are needed: wall time gives the throughput, while CPU time is set against the
    // floor, itself measured in CPU seconds.
    double t0 = zvbench::seconds(), c0 = zvbench::cpuSeconds();
    const char* written = MergeSnapshots(names.data(), inputs, output.c_str());
    double wall = zvbench::seconds() - t0, cpu = zvbench::cpuSeconds() - c0;
    if (written == nullptr) {
        fprintf(stderr, "merge failed: %s\n", UT_ErrorMessage());
        return 1;
    }
    // Reading the result back happens after both clocks have stopped, so it adds nothing to the
    // merge's figures.
    zvtest::CoverageSummary merged = zvtest::readCoverage(written);
    printf("MergeSnapshots: %.3f s (%.3f s CPU), %.0f MB/s of input; %zu methods, output %.1f MB\n", wall,
           cpu, bytes / 1e6 / wall, merged.methods.size(), fileBytes(written) / 1e6);
    printf("  merge / floor = %.1fx\n", cpu / floor);
    // The inputs and the merged file go first, since rmdir removes only an empty directory.
    for (const std::string& p : paths) unlink(p.c_str());
    unlink(written);
    rmdir(dir.c_str());
    zvbench::printLoad();
    return 0;
}
