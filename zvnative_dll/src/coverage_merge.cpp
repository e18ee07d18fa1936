// MergeSnapshots: several coverage snapshots into one new one. Inputs are read and folded in one at a
// time; the result is written into memory first and only then given a file, so a merge that fails
// leaves no output behind, and the file is taken with the exact-first flag, so no existing file is
// ever overwritten.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "call_boundary.h"
#include "merged_snapshot.h"
#include "ut_error.h"
#include "ut_snapshot.h"
#include "zvnative.h"

namespace {

// The output path as a directory (null: none) and a base without ".zvc" (null: none).
struct OutputName {
    std::string directory, base;
    bool hasDirectory = false, hasBase = false;
};

OutputName outputName(const char* output) {
    OutputName name;
    if (output == nullptr) return name;
    std::string path = output;
    size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
        name.directory = path.substr(0, slash);
        name.hasDirectory = true;
        path = path.substr(slash + 1);
    }
    const std::string extension = ".zvc";
    if (path.size() >= extension.size() &&
        path.compare(path.size() - extension.size(), extension.size(), extension) == 0)
        path.resize(path.size() - extension.size());
    name.base = path;
    name.hasBase = true;
    return name;
}

const char* merge(const char* const* paths, int count, const char* output) {
    if (paths == nullptr || count < 1) {
        snprintf(ErrorMessage, sizeof ErrorMessage, "No snapshots to merge");
        return nullptr;
    }
    MergedSnapshot merged;
    for (int i = 0; i < count; ++i) {
        if (paths[i] == nullptr) {
            snprintf(ErrorMessage, sizeof ErrorMessage, "Snapshot %d to merge has no path", i + 1);
            return nullptr;
        }
        std::unique_ptr<CurrentSymbolTable> input = merged.readSnapshot(paths[i]);
        if (input == nullptr) return nullptr;
        merged.fold(*input, i == 0);
    }
    merged.addMergeTimes();
    merged.renumber();
    RecordBuffer streams;
    uint32_t lengths[3];
    if (!merged.write(streams, lengths)) return nullptr;

    OutputName name = outputName(output);
    int fileid = 0;
    char* path =
        UT_GrabFile(name.hasDirectory ? name.directory.c_str() : nullptr,
                    name.hasBase ? name.base.c_str() : nullptr, nullptr, &fileid, UT_SNAPSHOT_COVERAGE, 1);
    if (path == nullptr) {
        snprintf(ErrorMessage, sizeof ErrorMessage, "Unable to open snapshot file after %d attempts",
                 UT_GRAB_FILE_ATTEMPTS);
        return nullptr;
    }
    if (UT_createSnapshot(UT_SNAPSHOT_COVERAGE, fileid, streams.data(), lengths[0], lengths[1], lengths[2]) ==
        0) {
        UT_CloseFile(fileid);
        unlink(path);  // the file was made by this merge and holds nothing
        return nullptr;
    }
    return UT_CloseFile(fileid) == 1 ? path : nullptr;
}

}  // namespace

const char* MergeSnapshots(const char* const* paths, int count, const char* output) {
    return zvnative::atBoundary(static_cast<const char*>(nullptr),
                                [&] { return merge(paths, count, output); });
}
