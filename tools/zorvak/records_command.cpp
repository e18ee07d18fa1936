// zorvak records FILE: every record of the record-stream sections (types 1, 2 and 15), one line each:
// its offset in the section, tag, name and fields. A record that runs past its section ends that
// section's listing with a message, and the command fails.
#include <stdio.h>

#include <string>

#include "record_fields.h"
#include "snapshot_view.h"
#include "ut_error.h"
#include "ut_records.h"
#include "zorvak_command.h"

namespace {

bool isRecordStream(uint32_t type) {
    return type == UT_SECTION_SYMBOL_TABLE || type == UT_SECTION_LINE_INFO || type == UT_SECTION_METHOD_DATA;
}

// One field's value as text, read by the cursor. The walk has checked that the whole record is there.
std::string fieldText(int encoding, zvsnapshot::RecordFields& fields) {
    switch (encoding) {
        case UT_FIELD_BYTE:
            return std::to_string(fields.byte());
        case UT_FIELD_UNSIGNED16:
            return std::to_string(fields.unsigned16());
        case UT_FIELD_UNSIGNED32:
            return std::to_string(fields.unsigned32());
        case UT_FIELD_JSHORT:
            return std::to_string(fields.jshort());
        case UT_FIELD_JINT:
            return std::to_string(fields.jint());
        case UT_FIELD_JTIME:
            return std::to_string(fields.jtime());
        case UT_FIELD_STRING: {
            const std::string bytes = fields.textBytes();
            return quoted(bytes.data(), bytes.size());
        }
        default:
            return "?";
    }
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
        zvsnapshot::RecordFields fields(body);
        for (int i = 0; i < layout->fieldCount; ++i) {
            line += " ";
            line += layout->fields[i].name;
            line += "=";
            line += fieldText(layout->fields[i].encoding, fields);
        }
        printf("%s\n", line.c_str());
    }
}

// Lists every record-stream section; 1 when one of them ended at a broken record.
int listRecords(const char* path, const SnapshotView& view) {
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

}  // namespace

int runRecordsCommand(int argc, char** argv) {
    return showSnapshot("records", argc, argv, listRecords);
}
