// libFuzzer entry: fuzzed bytes as a snapshot file (see snapshot_open_body.h).
#include <stdio.h>
#include <stdlib.h>

#include "snapshot_open_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string what;
    if (!fuzzSnapshotOpen(data, size, &what)) {
        fprintf(stderr, "snapshot fuzz: %s\n", what.c_str());
        abort();
    }
    return 0;
}
