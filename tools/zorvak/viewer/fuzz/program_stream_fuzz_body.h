// The body of the viewer's wire fuzzer, shared with the normal test that replays its inputs: bytes as
// everything a program sent before it closed its end of the link, read by the viewer's message reader
// and shown as the viewer shows them. The link is a socket pair put in the controller's channel for
// the one stream, so the reader meets the end of the input as it would a program's end. One thread.
#ifndef ZORVAK_PROGRAM_STREAM_FUZZ_BODY_H
#define ZORVAK_PROGRAM_STREAM_FUZZ_BODY_H

#include <stddef.h>
#include <stdint.h>

#include "program_messages.h"

struct StreamOutcome {
    size_t messages = 0;                        // read whole
    MessageRead end = MessageRead::kLinkEnded;  // how the reading ended
};

// Longer inputs are not read (the socket pair holds them whole without a second thread).
constexpr size_t kLongestStream = 65536;

// false when the input was not read (too long, or no socket pair).
bool readProgramStream(const uint8_t* data, size_t size, StreamOutcome* outcome);

#endif
