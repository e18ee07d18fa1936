// The work of the class-file fuzzer, shared with the regression test that replays its inputs: build a
// model from the bytes, parse and question it, write it, parse the output again and write it once more.
#ifndef KODEX_FUZZ_CLASS_ROUNDTRIP_BODY_H
#define KODEX_FUZZ_CLASS_ROUNDTRIP_BODY_H

#include <stddef.h>
#include <stdint.h>

#include <string>

// False when an invariant broke (a valid class that cannot be written, an output that does not
// parse, or a second write that differs); what names the broken invariant. Rejecting the input is fine.
bool fuzzClassRoundtrip(const uint8_t* data, size_t size, std::string* what = nullptr);

#endif
