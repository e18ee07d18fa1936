// Walking one record-stream section of a snapshot to its end record, through libzvutil's bounded walk:
// each record goes to a callback, which may refuse it. A record that runs past the section or carries
// an unknown tag, and a section that stops before its end record, fail the walk too. Every failure is
// one line that starts with the section's name. A plain function over bytes the caller owns.
#ifndef ZVSNAPSHOT_SECTION_RECORDS_H
#define ZVSNAPSHOT_SECTION_RECORDS_H

#include <stddef.h>

#include <string>

#include "open_snapshot.h"
#include "record_fields.h"
#include "ut_records.h"

namespace zvsnapshot {

// onRecord(int tag, RecordFields& body, std::string* why) returns false with why set to refuse a
// record. The walk ends at endTag or at the stream end that any stream may carry.
template <typename OnRecord>
bool walkSectionRecords(const unsigned char* data, size_t size, const char* section, int endTag,
                        OnRecord onRecord, std::string* error) {
    UT_RecordWalk walk;
    UT_RecordWalkStart(&walk, data, size);
    for (;;) {
        const unsigned char* body = nullptr;
        size_t bodySize = 0;
        int tag = UT_RecordWalkNext(&walk, &body, &bodySize);
        if (tag == endTag || tag == UT_TAG_STREAM_END) return true;
        if (tag == UT_RECORD_BROKEN) {
            *error = std::string(section) + ": " + containerError();
            return false;
        }
        if (tag == UT_RECORD_NONE_LEFT) {
            *error = std::string(section) + ": the section stops before its end record (cut short)";
            return false;
        }
        RecordFields fields(body);
        if (!onRecord(tag, fields, error)) {
            *error = std::string(section) + ": " + *error;
            return false;
        }
    }
}

}  // namespace zvsnapshot

#endif
