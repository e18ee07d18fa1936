/*
 * Reads the symbol section of a snapshot into two maps, classes and methods, each keyed by id, and
 * answers lookups from them. read walks the records once, adding entries as they come, and then
 * checks that each method's class is there. It stops at the first fault with a message, and
 * entries added before it stay in the maps.
 */
#include "symbol_table.h"

#include "java_display_name.h"
#include "ut_error.h"
#include "ut_records.h"
#include "ut_snap_classes.h"

namespace zvreport {

namespace {

// Makes a copy, so the maps do not depend on a record's lifetime; a null text becomes an empty
// one.
std::string text(const char* owned) {
    return owned == nullptr ? std::string() : std::string(owned);
}

// A tag without a layout is called just "record", with its number still shown.
std::string misplaced(int tag) {
    const UT_RecordLayout* layout = UT_GetRecordLayout(tag);
    return std::string("SymbolTable: a ") + (layout ? layout->name : "record") + " record (tag " +
           std::to_string(tag) + ") does not belong here";
}

}  // namespace

bool SymbolTable::read(const unsigned char* data, size_t size, std::string* error) {
    const int swap = UT_RECORD_SWAP;
    UT_RecordWalk walk;
    UT_RecordWalkStart(&walk, data, size);
    for (;;) {
        const unsigned char* body = nullptr;
        size_t bodySize = 0;
        int tag = UT_RecordWalkNext(&walk, &body, &bodySize);
        // Running out of records ends the table just as an end tag does.
        if (tag == UT_RECORD_NONE_LEFT || tag == UT_TAG_SYMBOL_TABLE_END || tag == UT_TAG_STREAM_END) break;
        if (tag == UT_RECORD_BROKEN) {
            *error = std::string("SymbolTable: ") + UT_ErrorMessage();
            return false;
        }
        const unsigned char* cursor = body;
        switch (tag) {
            // Allowed here but of no use to the lookups, so they are passed over instead of
            // refused.
            case UT_TAG_RUN_INFO:
            case UT_TAG_SNAPSHOT_TIMES:
                break;
            case UT_TAG_CLASS: {
                Snap_Class record(&cursor, swap);
                uint32_t id = static_cast<uint32_t>(record.id);
                if (classes_.count(id) != 0) {
                    *error = "SymbolTable: class " + std::to_string(id) + " appears twice";
                    return false;
                }
                classes_[id] = SymbolClass{text(record.name), text(record.secondText)};
                break;
            }
            case UT_TAG_METHOD: {
                Snap_Method record(&cursor, swap);
                // Method ids are signed, so a negative one is refused as well as a repeated one.
                if (record.id < 0 || methods_.count(record.id) != 0) {
                    *error = "SymbolTable: method " + std::to_string(record.id) +
                             (record.id < 0 ? " has no valid id" : " appears twice");
                    return false;
                }
                SymbolMethod& method = methods_[record.id];
                method.classId = record.classId;
                method.name = text(record.name);
                method.signature = text(record.signature);
                break;
            }
            case UT_TAG_METHOD_LINES: {
                int n = 0;
                // The method's id comes first; n is the number of bytes it took, and the line
                // fields follow.
                int32_t id = UT_ConvertJInt(cursor, swap, &n);
                cursor += n;
                Snap_Method lines;
                lines.addLine(&cursor, swap);
                // The lines are added to an existing entry, so their record must come after the
                // method's own.
                auto found = methods_.find(id);
                if (found == methods_.end()) {
                    *error = "SymbolTable: lines for method " + std::to_string(id) +
                             ", which has no method record before them";
                    return false;
                }
                if (lines.numberOfLines < 0 || lines.firstLine < 0) {
                    *error = "SymbolTable: method " + std::to_string(id) + " has lines " +
                             std::to_string(lines.firstLine) + " (" + std::to_string(lines.numberOfLines) +
                             ")";
                    return false;
                }
                found->second.hasLines = true;
                found->second.firstLine = lines.firstLine;
                found->second.numberOfLines = lines.numberOfLines;
                break;
            }
            default:
                *error = misplaced(tag);
                return false;
        }
    }
    // Done after the walk because a method's record may come before its class's.
    for (const auto& method : methods_) {
        if (classes_.count(method.second.classId) == 0) {
            *error = "SymbolTable: method " + std::to_string(method.first) + " belongs to class " +
                     std::to_string(method.second.classId) + ", which is not there";
            return false;
        }
    }
    return true;
}

const SymbolClass* SymbolTable::findClass(uint32_t id) const {
    auto found = classes_.find(id);
    // Points into the map, so it is valid only as long as the table holds the entry.
    return found == classes_.end() ? nullptr : &found->second;
}

const SymbolMethod* SymbolTable::findMethod(int32_t id) const {
    auto found = methods_.find(id);
    return found == methods_.end() ? nullptr : &found->second;
}

std::string SymbolTable::displayName(const SymbolMethod& method) const {
    // Should the class not be in this table, the name is built with an empty class name.
    const SymbolClass* cls = findClass(method.classId);
    return zvjava::javaMethodName(cls ? cls->name : std::string(), method.name, method.signature);
}

}  // namespace zvreport
