/*
 * Checks two measures of each record's length against each other: the walk says where a body ends,
 * and decode() finds the end again by parsing it. Tags with their own case go through the record
 * classes, which advance the pointer they are given; the rest are stepped over field by field.
 */
#include "record_walk_body.h"

#include <stdlib.h>

#include "ut_records.h"
#include "ut_snap_classes.h"

namespace {

// Decodes one record's body; where the decoding ended.
const unsigned char* decode(int tag, const unsigned char* body) {
    const int swap = UT_RECORD_SWAP;
    const unsigned char* p = body;
    switch (tag) {
        case UT_TAG_RUN_INFO: {
            Snap_RunInfo info(&p, swap);
            return p;
        }
        case UT_TAG_SNAPSHOT_TIMES: {
            Snap_SnapshotTimes times(&p, swap);
            return p;
        }
        case UT_TAG_CLASS: {
            Snap_Class c(&p, swap);
            Snap_Class* copy = c.clone();
            delete copy;
            return p;
        }
        case UT_TAG_METHOD: {
            Snap_Method m(&p, swap);
            return p;
        }
        // The leading JInt is stepped over and its value dropped; addLine then advances p past the
        // rest, on an otherwise empty method.
        case UT_TAG_METHOD_LINES: {
            int n;
            UT_ConvertJInt(p, swap, &n);
            p += n;
            Snap_Method m;
            m.addLine(&p, swap);
            return p;
        }
    }
    // The rest by their layouts.
    const UT_RecordLayout* layout = UT_GetRecordLayout(tag);
    for (int i = 0; i < layout->fieldCount; ++i) {
        // An encoding without a case leaves n at 0, so p stays put; an UNSIGNED16 followed by an
        // UNSIGNED32 moves it 2 + 4 = 6 bytes.
        int n = 0;
        switch (layout->fields[i].encoding) {
            case UT_FIELD_BYTE:
                n = 1;
                break;
            case UT_FIELD_UNSIGNED16:
                n = 2;
                break;
            case UT_FIELD_UNSIGNED32:
                n = 4;
                break;
            case UT_FIELD_JSHORT:
                UT_ConvertJShort(p, &n);
                break;
            case UT_FIELD_JINT:
                UT_ConvertJInt(p, swap, &n);
                break;
            case UT_FIELD_JTIME:
                UT_ConvertJTime(p, swap, &n);
                break;
            case UT_FIELD_STRING:
                free(UT_ConvertString(p, swap, &n));
                break;
        }
        p += n;
    }
    return p;
}

}  // namespace

bool fuzzRecordWalk(const uint8_t* data, size_t size, std::string* what) {
    UT_RecordWalk walk;
    UT_RecordWalkStart(&walk, data, size);
    for (;;) {
        const unsigned char* body = nullptr;
        size_t bodySize = 0;
        const int tag = UT_RecordWalkNext(&walk, &body, &bodySize);
        if (tag < 0) return true;
        // Must come before decode(), which reads the body. In a 16-byte section, a body at offset
        // 10 may hold 6 bytes, not 7.
        if (body < data || body + bodySize > data + size) {
            *what = "the walk handed out a body outside the section, tag " + std::to_string(tag);
            return false;
        }
        // Exact equality catches a decoder that stops early as well as one that runs past the
        // body.
        if (decode(tag, body) != body + bodySize) {
            *what =
                "the decoder and the walk disagree on the length of a record with tag " + std::to_string(tag);
            return false;
        }
    }
}
