// The merge fuzzer: a coverage snapshot whose three record streams are any bytes (the input opens with
// the lengths of the first two, 2 bytes each; the third is the rest), written with the container
// functions and merged with itself. The merge either writes a file or fails with a reason; it never
// reads outside a stream.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "fuzz_bodies.h"
#include "ut_snapshot.h"
#include "zvnative.h"

int fuzzMergeInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    size_t first = size_t(data[0]) | size_t(data[1]) << 8, second = size_t(data[2]) | size_t(data[3]) << 8;
    size_t rest = size - 4;
    if (first > rest) first = rest;
    if (second > rest - first) second = rest - first;
    static const std::string dir = [] {
        char pattern[] = "/tmp/zvnative-merge-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    std::string input = dir + "/input.zvc", output = dir + "/merged.zvc";
    unlink(input.c_str());
    int fileid = UT_LockFile(input.c_str());
    if (fileid == 0) return 0;
    UT_createSnapshot(UT_SNAPSHOT_COVERAGE, fileid, data + 4, uint32_t(first), uint32_t(second),
                      uint32_t(rest - first - second));
    UT_CloseFile(fileid);
    const char* inputs[] = {input.c_str(), input.c_str()};
    const char* written = MergeSnapshots(inputs, 2, output.c_str());
    if (written != nullptr) unlink(written);
    unlink(input.c_str());
    return 0;
}
