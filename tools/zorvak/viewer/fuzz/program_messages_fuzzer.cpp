// libFuzzer entry: fuzzed bytes as the program's side of the viewer's link. The reader may refuse a
// stream anywhere, but must neither crash, nor read beyond what came, nor wait once the link has ended.
#include "program_stream_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StreamOutcome outcome;
    readProgramStream(data, size, &outcome);
    return 0;
}
