// zorvak merge OUT IN...: the coverage snapshots IN merged into a new one named after OUT (OUT.zvc, or
// OUT_1.zvc when that exists: nothing is overwritten), through the viewer library's merge, which adds
// up every method's and line's counts.
#include <stdio.h>

#include <vector>

#include "ut_error.h"
#include "zorvak_command.h"
#include "zvnative.h"

int runMergeCommand(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: zorvak merge OUT IN...\n");
        return 2;
    }
    std::vector<const char*> inputs(argv + 1, argv + argc);
    const char* written = MergeSnapshots(inputs.data(), static_cast<int>(inputs.size()), argv[0]);
    if (written == nullptr) {
        const char* why = UT_ErrorMessage();
        fprintf(stderr, "zorvak merge: %s\n", why != nullptr && *why != '\0' ? why : "the merge failed");
        return 1;
    }
    printf("%s\n", written);
    return 0;
}
