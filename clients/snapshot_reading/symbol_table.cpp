/*
 * Builds the class and method tables from the section's records in one pass. The walk hands each
 * record to a lambda that decodes it, checks it against what was read before and either stores it
 * or refuses it, which ends the walk. Records therefore have to come in dependency order: a class
 * before its methods, a method before its lines. The find methods then look ids up through maps
 * that hold positions in the vectors.
 */
#include "symbol_table.h"

#include "section_records.h"
#include "ut_records.h"

namespace zvsnapshot {

namespace {

std::string misplaced(int tag) {
    const UT_RecordLayout* layout = UT_GetRecordLayout(tag);
    return std::string("a ") + (layout ? layout->name : "record") + " record (tag " + std::to_string(tag) +
           ") does not belong here";
}

}  // namespace

// Starts from an empty table, so nothing of an earlier read remains. After a failure the records
// before the fault are still stored; use the table only when this returned true.
bool SymbolTable::read(const unsigned char* data, size_t size, std::string* error) {
    *this = SymbolTable();
    auto record = [&](int tag, RecordFields& f, std::string* why) {
        switch (tag) {
            case UT_TAG_SNAPSHOT_TIMES:
                return true;
            case UT_TAG_RUN_INFO: {
                // The unused fields are decoded all the same, because only reading them moves the
                // cursor on to the clock speed.
                f.text();  // version
                f.unsigned32();
                f.text();  // locale
                f.text();  // name
                clockMhz_ = f.unsigned32();
                return true;
            }
            case UT_TAG_CLASS: {
                SymbolClass c;
                c.id = f.unsigned16();
                f.jtime();  // the class key
                c.name = f.text();
                c.secondText = f.text();
                if (classIndex_.count(c.id) != 0) {
                    *why = "class " + std::to_string(c.id) + " appears twice";
                    return false;
                }
                // The size before the push is the new element's position: the first class gets 0,
                // the second 1. A position stays right when the vector grows and moves its
                // elements, where a pointer would not.
                classIndex_[c.id] = classes_.size();
                classes_.push_back(std::move(c));
                return true;
            }
            case UT_TAG_METHOD: {
                SymbolMethod m;
                m.id = f.jint();
                m.classId = f.unsigned16();
                // Ids are signed in the record, so a negative one can be read and is refused here.
                if (m.id < 0 || methodIndex_.count(m.id) != 0) {
                    *why =
                        "method " + std::to_string(m.id) + (m.id < 0 ? " has no valid id" : " appears twice");
                    return false;
                }
                if (classIndex_.count(m.classId) == 0) {
                    *why = "method " + std::to_string(m.id) + " belongs to class " +
                           std::to_string(m.classId) + ", which is not there";
                    return false;
                }
                m.name = f.text();
                m.signature = f.text();
                methodIndex_[m.id] = methods_.size();
                methods_.push_back(std::move(m));
                return true;
            }
            case UT_TAG_METHOD_LINES: {
                int32_t id = f.jint();
                int32_t numberOfLines = f.jshort();
                int32_t firstLine = f.jint();
                auto found = methodIndex_.find(id);
                if (found == methodIndex_.end()) {
                    *why =
                        "lines for method " + std::to_string(id) + ", which has no method record before them";
                    return false;
                }
                if (numberOfLines < 0 || firstLine < 0) {
                    *why = "method " + std::to_string(id) + " has lines " + std::to_string(firstLine) + " (" +
                           std::to_string(numberOfLines) + ")";
                    return false;
                }
                // A second lines record for the same method replaces the first.
                SymbolMethod& m = methods_[found->second];
                m.hasLines = true;
                m.firstLine = firstLine;
                m.numberOfLines = numberOfLines;
                return true;
            }
            default:
                *why = misplaced(tag);
                return false;
        }
    };
    // The reasons set above leave out the section's name, as the walk puts it in front of them.
    return walkSectionRecords(data, size, UT_SECTION_NAME_SYMBOL_TABLE, UT_TAG_SYMBOL_TABLE_END, record,
                              error);
}

// The pointer leads into the vector, so it holds only until the next read or the table's end; an
// unknown id gives null.
const SymbolClass* SymbolTable::findClass(uint32_t id) const {
    auto found = classIndex_.find(id);
    return found == classIndex_.end() ? nullptr : &classes_[found->second];
}

const SymbolMethod* SymbolTable::findMethod(int32_t id) const {
    auto found = methodIndex_.find(id);
    return found == methodIndex_.end() ? nullptr : &methods_[found->second];
}

}  // namespace zvsnapshot
