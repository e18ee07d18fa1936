// libFuzzer entry: fuzzed bytes as a record-stream section (see record_walk_body.h).
#include <stdio.h>
#include <stdlib.h>

#include "record_walk_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string what;
    if (!fuzzRecordWalk(data, size, &what)) {
        fprintf(stderr, "record fuzz: %s\n", what.c_str());
        abort();
    }
    return 0;
}
