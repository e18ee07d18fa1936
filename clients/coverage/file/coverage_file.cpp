/*
 * Builds the class and method tree from the symbol table first, then adds the counts of the other
 * two sections to it. declare() fills the file and returns a map from method id to the method
 * inside that tree; the two record walks find their target through this map, so they can only
 * follow it. A record that fails a check ends the read with false, and the file then keeps
 * whatever was filled in before.
 */
#include "coverage_file.h"

#include <utility>

#include "open_snapshot.h"
#include "section_records.h"
#include "symbol_table.h"
#include "ut_records.h"

namespace zvcoverage {

namespace {

using zvsnapshot::RecordFields;

// The classes and methods of the symbol table, in its order, and where each method id went.
std::map<int32_t, CoverageMethod*> declare(const zvsnapshot::SymbolTable& symbols, CoverageFile* file) {
    // Holds indexes and not pointers, because the class vector may reallocate while it grows.
    std::map<uint32_t, size_t> classAt;
    for (const zvsnapshot::SymbolClass& s : symbols.classes()) {
        classAt[s.id] = file->classes.size();
        CoverageClass c;
        c.id = s.id;
        c.name = s.name;
        c.sourceFile = s.secondText;
        file->classes.push_back(std::move(c));
    }
    for (const zvsnapshot::SymbolMethod& s : symbols.methods()) {
        CoverageMethod m;
        m.id = s.id;
        m.name = s.name;
        m.descriptor = s.signature;
        m.firstLine = s.firstLine;  // 0 without a lines record
        m.lineCount = s.numberOfLines;
        file->classes[classAt.at(s.classId)].methods.push_back(std::move(m));
    }
    // Pointers only once every vector has its final size.
    std::map<int32_t, CoverageMethod*> methods;
    for (CoverageClass& c : file->classes) {
        for (CoverageMethod& m : c.methods) methods[m.id] = &m;
    }
    return methods;
}

// Returns false so that a record callback can set the reason and refuse in one statement.
bool notHere(int tag, std::string* why) {
    *why = "a record with tag " + std::to_string(tag) + " does not belong here";
    return false;
}

CoverageMethod* countedMethod(const std::map<int32_t, CoverageMethod*>& methods, int32_t id,
                              std::string* why) {
    auto found = methods.find(id);
    if (found != methods.end()) return found->second;
    *why = "counts for method " + std::to_string(id) + ", which the symbol table does not name";
    return nullptr;
}

}  // namespace

bool readCoverageFile(const std::string& path, CoverageFile* file, std::string* why) {
    *file = CoverageFile();
    // The section pointers below are obtained from this object, so it stays in scope until both
    // walks are done.
    zvsnapshot::OpenSnapshot snapshot;
    unsigned char *symbolData, *methodData, *lineData;
    size_t symbolSize, methodSize, lineSize;
    zvsnapshot::SymbolTable symbols;
    // The order matters: sections can be asked for only once the file is open, and the first step
    // that fails stops the chain, leaving its own reason in why.
    if (!snapshot.open(path, why) ||
        !snapshot.section(UT_SECTION_SYMBOL_TABLE, UT_SECTION_NAME_SYMBOL_TABLE, &symbolData, &symbolSize,
                          why) ||
        !snapshot.section(UT_SECTION_METHOD_DATA, UT_SECTION_NAME_METHOD_DATA, &methodData, &methodSize,
                          why) ||
        !snapshot.section(UT_SECTION_LINE_INFO, UT_SECTION_NAME_LINE_INFO, &lineData, &lineSize, why) ||
        !symbols.read(symbolData, symbolSize, why)) {
        return false;
    }
    std::map<int32_t, CoverageMethod*> methods = declare(symbols, file);

    auto methodCount = [&](int tag, RecordFields& f, std::string* reason) {
        if (tag != UT_TAG_METHOD_COUNT) return notHere(tag, reason);
        int32_t id = f.jint();
        int32_t count = f.jint();
        CoverageMethod* m = countedMethod(methods, id, reason);
        if (m == nullptr) return false;
        if (count < 0) {
            *reason = "method " + std::to_string(id) + " has a count of " + std::to_string(count);
            return false;
        }
        // Added in 64 bits, so repeated records at the largest 32-bit count still fit: two of
        // 2147483647 give 4294967294.
        m->invocations += count;
        return true;
    };
    auto lineCount = [&](int tag, RecordFields& f, std::string* reason) {
        if (tag != UT_TAG_LINE_COUNT) return notHere(tag, reason);
        int32_t id = f.jint();
        int32_t index = f.jshort();
        int32_t count = f.jint();
        CoverageMethod* m = countedMethod(methods, id, reason);
        if (m == nullptr) return false;
        // With a lineCount of 4, indexes 0 to 3 pass and 4 is refused. A method without a lines
        // record has a lineCount of 0, so no index passes and the message says it has no line
        // range.
        if (index < 0 || index >= m->lineCount) {
            *reason = "method " + std::to_string(id) + " has a count for line index " +
                      std::to_string(index) +
                      (m->lineCount > 0 ? ", outside its " + std::to_string(m->lineCount) + " lines"
                                        : " but no line range");
            return false;
        }
        if (count < 0) {
            *reason = "line " + std::to_string(m->firstLine + index) + " of method " + std::to_string(id) +
                      " has a count of " + std::to_string(count);
            return false;
        }
        m->lineHits[m->firstLine + index] += count;
        return true;
    };
    // Line counts are walked only if the method counts were accepted, so why describes the first
    // failure.
    return zvsnapshot::walkSectionRecords(methodData, methodSize, UT_SECTION_NAME_METHOD_DATA,
                                          UT_TAG_METHOD_DATA_END, methodCount, why) &&
           zvsnapshot::walkSectionRecords(lineData, lineSize, UT_SECTION_NAME_LINE_INFO, UT_TAG_LINE_INFO_END,
                                          lineCount, why);
}

}  // namespace zvcoverage
