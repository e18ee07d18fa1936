// The body of the request fuzzer, shared with the regression test that replays its inputs: the bytes
// arrive as a viewer's request stream on a socket pair, the request loop reads and handles them with
// the real agent behind a client interface table of recorders, and everything the controller sends
// back must parse as a sequence of its messages. One thread; the process keeps its agent between runs.
#ifndef ZV_REQUEST_FUZZ_BODY_H
#define ZV_REQUEST_FUZZ_BODY_H

#include <stddef.h>
#include <stdint.h>

#include <string>

// false, with what went wrong, when an invariant failed.
bool fuzzRequests(const uint8_t* data, size_t size, std::string* what);

#endif
