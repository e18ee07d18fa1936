// The record layouts, expanded from ut_snapshot_format.h, and the bounded walk over a record stream:
// a record is measured field by field, each field's first bytes checked before they are read, and
// only a record that lies wholly in its section is handed out.
#include <stddef.h>

#include "error_report.h"
#include "ut_endian.h"
#include "ut_records.h"

namespace {

#define ZV_FIELD(encoding, field) {UT_FIELD_##encoding, #field},
#define ZV_FIELDS(tag, name, body) const UT_RecordField fields_##tag[] = {body(ZV_FIELD){0, nullptr}};
UT_RECORDS(ZV_FIELDS)
#undef ZV_FIELDS

// Fields per record; the terminator of each list is not counted.
#define ZV_COUNT(encoding, field) +1
#define ZV_LAYOUT(tag, name, body) {tag, name, 0 body(ZV_COUNT), fields_##tag},
const UT_RecordLayout kLayouts[] = {UT_RECORDS(ZV_LAYOUT)};
#undef ZV_LAYOUT
#undef ZV_COUNT
#undef ZV_FIELD

// The length of the field at p, or 0 when it does not fit in the left bytes.
size_t fieldLength(int encoding, const unsigned char* p, size_t left) {
    const int swap = UT_RECORD_SWAP;
    switch (encoding) {
        case UT_FIELD_BYTE:
            return left >= 1 ? 1 : 0;
        case UT_FIELD_UNSIGNED16:
            return left >= 2 ? 2 : 0;
        case UT_FIELD_UNSIGNED32:
            return left >= 4 ? 4 : 0;
        case UT_FIELD_JSHORT: {
            if (left < 1) return 0;
            const size_t n = UT_ConvertChar(p) < -1 ? 2 : 1;
            return left >= n ? n : 0;
        }
        case UT_FIELD_JINT: {
            if (left < 2) return 0;
            const size_t n = UT_ConvertShort(p, swap) < -1 ? 4 : 2;
            return left >= n ? n : 0;
        }
        case UT_FIELD_JTIME: {
            if (left < 4) return 0;
            const size_t n = (UT_ConvertU4(p, swap) & 0x80000000u) ? 8 : 4;
            return left >= n ? n : 0;
        }
        case UT_FIELD_STRING: {
            if (left < 2) return 0;
            const size_t n = 2 + (size_t)UT_ConvertU2(p, swap);
            return left >= n ? n : 0;
        }
    }
    return 0;
}

}  // namespace

const UT_RecordLayout* UT_GetRecordLayout(int tag) {
    for (const UT_RecordLayout& layout : kLayouts) {
        if (layout.tag == tag) return &layout;
    }
    return nullptr;
}

void UT_RecordWalkStart(UT_RecordWalk* walk, const void* section, size_t size) {
    walk->start = static_cast<const unsigned char*>(section);
    walk->next = walk->start;
    walk->end = walk->start + (section == nullptr ? 0 : size);
    walk->broken = 0;
}

int UT_RecordWalkNext(UT_RecordWalk* walk, const unsigned char** body, size_t* bodySize) {
    if (walk->broken) return UT_RECORD_BROKEN;
    if (walk->next >= walk->end) return UT_RECORD_NONE_LEFT;
    const size_t offset = (size_t)(walk->next - walk->start);
    const int tag = *walk->next;
    const UT_RecordLayout* layout = UT_GetRecordLayout(tag);
    if (layout == nullptr) {
        walk->broken = 1;
        zvutil::reportError("Unknown record tag %d at offset %zu", tag, offset);
        return UT_RECORD_BROKEN;
    }
    const unsigned char* p = walk->next + 1;
    for (int i = 0; i < layout->fieldCount; ++i) {
        const size_t n = fieldLength(layout->fields[i].encoding, p, (size_t)(walk->end - p));
        if (n == 0) {
            walk->broken = 1;
            zvutil::reportError("Record %d (%s) at offset %zu runs past the end of its section (%zu bytes)",
                                tag, layout->name, offset, (size_t)(walk->end - walk->start));
            return UT_RECORD_BROKEN;
        }
        p += n;
    }
    *body = walk->next + 1;
    *bodySize = (size_t)(p - *body);
    walk->next = p;
    return tag;
}
