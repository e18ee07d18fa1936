// libFuzzer entry: fuzzed bytes as the viewer's request stream (see request_fuzz_body.h).
#include <stdio.h>
#include <stdlib.h>

#include "request_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string what;
    if (!fuzzRequests(data, size, &what)) {
        fprintf(stderr, "controller fuzz: %s\n", what.c_str());
        abort();
    }
    return 0;
}
