// One fuzz input as a record-stream section: walked to its end, every record decoded by the record
// classes or the field decoders. Shared by the libFuzzer target and the regression test. False, with
// the reason in *what, when a decoder and the walk disagree on a record's length or the walk hands
// out bytes outside the section.
#ifndef ZVUTIL_FUZZ_RECORD_WALK_BODY_H
#define ZVUTIL_FUZZ_RECORD_WALK_BODY_H

#include <stddef.h>
#include <stdint.h>

#include <string>

bool fuzzRecordWalk(const uint8_t* data, size_t size, std::string* what);

#endif
