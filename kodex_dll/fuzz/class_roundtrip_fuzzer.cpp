// libFuzzer entry: fuzzed bytes as a class file (see class_roundtrip_body.h).
#include <stdio.h>
#include <stdlib.h>

#include "class_roundtrip_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string what;
    if (!fuzzClassRoundtrip(data, size, &what)) {
        fprintf(stderr, "kodex fuzz: %s\n", what.c_str());
        abort();
    }
    return 0;
}
