// zorvak records FILE: every record of the record-stream sections (types 1, 2 and 15), one line each:
// its offset in the section, tag, name and fields. A record that runs past its section ends that
// section's listing with a message, and the command fails.
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "snapshot_view.h"
#include "ut_error.h"
#include "ut_records.h"
#include "zorvak_command.h"

namespace {

bool isRecordStream(uint32_t type) {
    return type == UT_SECTION_SYMBOL_TABLE || type == UT_SECTION_LINE_INFO || type == UT_SECTION_METHOD_DATA;
}

// One field's value as text; p moves past it. The walk has checked that the whole record is there.
std::string fieldText(int encoding, const unsigned char*& p) {
    const int swap = UT_RECORD_SWAP;
    int n = 0;
    char number[32];
    switch (encoding) {
        case UT_FIELD_BYTE:
            snprintf(number, sizeof number, "%u", UT_ConvertU1(p));
            n = 1;
            break;
        case UT_FIELD_UNSIGNED16:
            snprintf(number, sizeof number, "%u", UT_ConvertU2(p, swap));
            n = 2;
            break;
        case UT_FIELD_UNSIGNED32:
            snprintf(number, sizeof number, "%u", UT_ConvertU4(p, swap));
            n = 4;
            break;
        case UT_FIELD_JSHORT:
            snprintf(number, sizeof number, "%d", UT_ConvertJShort(p, &n));
            break;
        case UT_FIELD_JINT:
            snprintf(number, sizeof number, "%d", UT_ConvertJInt(p, swap, &n));
            break;
        case UT_FIELD_JTIME:
            snprintf(number, sizeof number, "%" PRId64, UT_ConvertJTime(p, swap, &n));
            break;
        case UT_FIELD_STRING: {
            const uint16_t length = UT_ConvertU2(p, swap);
            const std::string text = quoted(reinterpret_cast<const char*>(p + 2), length);
            p += 2 + length;
            return text;
        }
        default:
            return "?";
    }
    p += n;
    return number;
}

// Lists one section; false when its stream ended at a broken record.
bool listSection(const char* path, const SectionView& s) {
    printf("section %u: type %u, name %s, %u bytes\n", s.index, s.type,
           quoted(s.name.data(), s.name.size()).c_str(), s.size);
    UT_RecordWalk walk;
    UT_RecordWalkStart(&walk, s.data, s.size);
    for (;;) {
        const size_t offset = (size_t)(walk.next - walk.start);
        const unsigned char* body = nullptr;
        size_t bodySize = 0;
        const int tag = UT_RecordWalkNext(&walk, &body, &bodySize);
        if (tag == UT_RECORD_NONE_LEFT) return true;
        if (tag == UT_RECORD_BROKEN) {
            fflush(stdout);
            fprintf(stderr, "zorvak: %s: section %u: %s\n", path, s.index, UT_ErrorMessage());
            return false;
        }
        const UT_RecordLayout* layout = UT_GetRecordLayout(tag);
        std::string line = "  @" + std::to_string(offset) + " " + std::to_string(tag) + " " + layout->name;
        const unsigned char* p = body;
        for (int i = 0; i < layout->fieldCount; ++i) {
            line += " ";
            line += layout->fields[i].name;
            line += "=";
            line += fieldText(layout->fields[i].encoding, p);
        }
        printf("%s\n", line.c_str());
    }
}

}  // namespace

int runRecordsCommand(int argc, char** argv) {
    if (argc != 1) {
        fprintf(stderr, "usage: zorvak records FILE\n");
        return 2;
    }
    const char* path = argv[0];
    SnapshotView view(path);
    if (!view.isOpen()) {
        fprintf(stderr, "zorvak: %s: %s\n", path, view.error().c_str());
        return 1;
    }
    bool whole = true;
    int streams = 0;
    for (uint32_t i = 0; i < view.sectionCount(); ++i) {
        const SectionView s = view.section(i);
        if (!isRecordStream(s.type)) continue;
        ++streams;
        whole = listSection(path, s) && whole;
    }
    if (streams == 0) printf("%s: no record-stream sections\n", path);
    return whole ? 0 : 1;
}
