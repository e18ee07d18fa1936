/*
 * Decodes a record body one field per call, so a caller must read every field before the one it
 * wants, in the record's order.
 */
#include "record_fields.h"

#include <cstdlib>

#include "ut_endian.h"
#include "ut_records.h"

namespace zvsnapshot {

uint32_t RecordFields::byte() {
    return UT_ConvertU1(at_++);
}

uint32_t RecordFields::unsigned16() {
    uint32_t v = UT_ConvertU2(at_, UT_RECORD_SWAP);
    at_ += 2;
    return v;
}

uint32_t RecordFields::unsigned32() {
    uint32_t v = UT_ConvertU4(at_, UT_RECORD_SWAP);
    at_ += 4;
    return v;
}

int32_t RecordFields::jshort() {
    int n = 0;
    // The width varies: the decoder reports in n the bytes it took.
    int32_t v = UT_ConvertJShort(at_, &n);
    at_ += n;
    return v;
}

int32_t RecordFields::jint() {
    int n = 0;
    int32_t v = UT_ConvertJInt(at_, UT_RECORD_SWAP, &n);
    at_ += n;
    return v;
}

int64_t RecordFields::jtime() {
    int n = 0;
    int64_t v = UT_ConvertJTime(at_, UT_RECORD_SWAP, &n);
    at_ += n;
    return v;
}

std::string RecordFields::text() {
    int n = 0;
    char* v = UT_ConvertString(at_, UT_RECORD_SWAP, &n);
    at_ += n;
    std::string out = v != nullptr ? v : "";
    // The decoded string is ours to free, hence the copy into out first.
    std::free(v);
    return out;
}

std::string RecordFields::textBytes() {
    // The length comes from the field, so NULs inside are kept; length 3 moves the cursor 5 bytes
    // in all.
    uint32_t length = unsigned16();
    std::string out(reinterpret_cast<const char*>(at_), length);
    at_ += length;
    return out;
}

}  // namespace zvsnapshot
