// Coverage snapshots for the merge tests: written with libzvutil's record writers and container, and
// read back into a plain summary by walking the three streams, independently of the merge's reader.
#ifndef ZVNATIVE_TESTS_COVERAGE_FILES_H
#define ZVNATIVE_TESTS_COVERAGE_FILES_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "ut_records.h"
#include "ut_snap_classes.h"
#include "ut_snapshot.h"

namespace zvtest {

// Writes small coverage snapshots from plain descriptions and reads snapshot files back into maps
// that a test can compare. coverageStreams turns a CoverageInput into the symbol, method data and
// line streams, and writeCoverageFile joins them in that order and stores them in a container; a
// test may alter the streams between the two steps to make a damaged file. readCoverage walks the
// symbol table first, because count records carry only numeric ids and the names come from there.
struct CoverageMethod {
    std::string name, signature;
    int lines = 0, firstLine = 0;
    int count = -1;                 // -1: no method-count record
    std::map<int, int> lineCounts;  // index -> count
};

struct CoverageClass {
    std::string name;
    std::vector<CoverageMethod> methods;
};

struct CoverageInput {
    std::vector<CoverageClass> classes;
    std::string runName = "run";
    int methodIdBase = 1;  // the writer's own numbering
};

inline void putTag(std::vector<uint8_t>& out, int tag) {
    out.push_back(uint8_t(tag));
}

// Appends the tag and then whatever write puts into a scratch buffer. write receives the address
// of a cursor and must move it past its last byte, since the cursor's final position is what gives
// the body its length. A body may take up to 70000 bytes.
template <typename Write>
void putRecord(std::vector<uint8_t>& out, int tag, Write write) {
    putTag(out, tag);
    unsigned char body[70000];
    unsigned char* p = body;
    write(&p);
    out.insert(out.end(), body, p);
}

// The three streams of a coverage snapshot.
struct CoverageStreams {
    std::vector<uint8_t> symbols, methodData, lineInfo;
};

inline CoverageStreams coverageStreams(const CoverageInput& input) {
    CoverageStreams s;
    Snap_RunInfo info;
    // info only borrows the characters, which belong to input, so the pointer is taken back below
    // once the record is written and before info is destroyed.
    info.name = const_cast<char*>(input.runName.c_str());
    putRecord(s.symbols, UT_TAG_RUN_INFO, [&](unsigned char** p) { info.write(p); });
    info.name = nullptr;
    putRecord(s.symbols, UT_TAG_SNAPSHOT_TIMES, [](unsigned char** p) { UT_SnapWriteTimes(p, 100, 0, 300); });
    int methodId = input.methodIdBase;
    // The method data and line loops below reuse the ids given out here. The pointers lead into
    // input.classes, which must stay unchanged until the streams are done.
    std::vector<std::pair<int, const CoverageMethod*>> ids;
    for (size_t c = 0; c < input.classes.size(); ++c) {
        const CoverageClass& k = input.classes[c];
        // The id comes from the position and not the name, so two classes with the same name get
        // separate records and ids.
        int classId = int(c) + 1;
        putRecord(s.symbols, UT_TAG_CLASS, [&](unsigned char** p) {
            UT_SnapWriteClass(p, classId, 7, k.name.c_str(), "", int32_t(k.methods.size()));
        });
        for (const CoverageMethod& m : k.methods) {
            // Numbering runs on across classes: with a base of 1 and three methods in the first
            // class, the second class starts at 4.
            int id = methodId++;
            ids.push_back({id, &m});
            putRecord(s.symbols, UT_TAG_METHOD, [&](unsigned char** p) {
                UT_SnapWriteMethod(p, id, classId, m.name.c_str(), m.signature.c_str());
            });
            if (m.lines != 0)
                putRecord(s.symbols, UT_TAG_METHOD_LINES,
                          [&](unsigned char** p) { UT_SnapWriteMethodLines(p, id, m.lines, m.firstLine); });
        }
    }
    putTag(s.symbols, UT_TAG_SYMBOL_TABLE_END);
    for (const auto& entry : ids) {
        int id = entry.first;
        const CoverageMethod* m = entry.second;
        // A count of 0 is still written as a record; only a negative one leaves the method without
        // any.
        if (m->count < 0) continue;
        putRecord(s.methodData, UT_TAG_METHOD_COUNT, [&](unsigned char** p) {
            *p += UT_WriteJInt(*p, id);
            *p += UT_WriteJInt(*p, m->count);
        });
    }
    putTag(s.methodData, UT_TAG_METHOD_DATA_END);
    for (const auto& entry : ids) {
        int id = entry.first;
        for (const auto& line : entry.second->lineCounts) {
            int index = line.first, count = line.second;
            putRecord(s.lineInfo, UT_TAG_LINE_COUNT, [&](unsigned char** p) {
                *p += UT_WriteJInt(*p, id);
                *p += UT_WriteJShort(*p, index);
                *p += UT_WriteJInt(*p, count);
            });
        }
    }
    putTag(s.lineInfo, UT_TAG_LINE_INFO_END);
    return s;
}

inline bool writeCoverageFile(const std::string& path, const CoverageStreams& s) {
    int fileid = UT_LockFile(path.c_str());
    if (fileid == 0) return false;
    std::vector<uint8_t> all = s.symbols;
    all.insert(all.end(), s.methodData.begin(), s.methodData.end());
    all.insert(all.end(), s.lineInfo.begin(), s.lineInfo.end());
    // The container is given one buffer and three sizes, so the streams must lie in it in the same
    // order as the sizes: symbols, method data, line information.
    bool made = UT_createSnapshot(UT_SNAPSHOT_COVERAGE, fileid, all.data(), uint32_t(s.symbols.size()),
                                  uint32_t(s.methodData.size()), uint32_t(s.lineInfo.size())) != 0;
    // The close comes first in the condition so that the file is closed even when creating the
    // snapshot failed.
    return UT_CloseFile(fileid) == 1 && made;
}

inline bool writeCoverageFile(const std::string& path, const CoverageInput& input) {
    return writeCoverageFile(path, coverageStreams(input));
}

// What a merged file says, method by method ("Class.name(signature)").
struct MethodSummary {
    int id = 0, classId = 0, lines = 0, firstLine = 0;
    int count = -1;
    std::map<int, int> lineCounts;
};

// Methods are keyed by name, so methods with the same class name, method name and signature share
// one entry, while classes with the same name stay apart by id.
struct CoverageSummary {
    std::map<std::string, MethodSummary> methods;
    std::map<int, std::string> classes;   // id -> name
    std::vector<std::string> classOrder;  // as the records come
    int runInfos = 0, times = 0;
    bool ok = false;
};

inline CoverageSummary readCoverage(const std::string& path) {
    CoverageSummary out;
    int fileid = UT_OpenFile(path.c_str(), 0, UT_SNAPSHOT_IDENTIFIER_MASK);
    if (fileid == 0) return out;
    const int swap = UT_RECORD_SWAP;
    std::map<int, std::string> keyOf;
    // The symbol table has to come first: it fills keyOf, through which the records of the other
    // two sections find their method.
    for (uint32_t type : {UT_SECTION_SYMBOL_TABLE, UT_SECTION_METHOD_DATA, UT_SECTION_LINE_INFO}) {
        UT_RecordWalk walk;
        UT_RecordWalkStart(&walk, UT_Read(fileid, type), size_t(UT_FileSize(fileid, type)));
        const unsigned char* body;
        size_t size;
        for (int tag; (tag = UT_RecordWalkNext(&walk, &body, &size)) >= 0;) {
            int n;
            const unsigned char* p = body;
            if (tag == UT_TAG_RUN_INFO) ++out.runInfos;
            if (tag == UT_TAG_SNAPSHOT_TIMES) ++out.times;
            if (tag == UT_TAG_CLASS) {
                Snap_Class c(&p, swap);
                out.classes[c.id] = c.name;
                out.classOrder.push_back(c.name);
            } else if (tag == UT_TAG_METHOD) {
                Snap_Method m(&p, swap);
                // The class name is looked up by id, so a class record must precede the records of
                // its methods, as coverageStreams writes them.
                std::string key = out.classes[m.classId] + "." + m.name + m.signature;
                keyOf[m.id] = key;
                out.methods[key].id = m.id;
                out.methods[key].classId = m.classId;
            } else if (tag == UT_TAG_METHOD_LINES || tag == UT_TAG_METHOD_COUNT || tag == UT_TAG_LINE_COUNT) {
                int id = UT_ConvertJInt(p, swap, &n);
                p += n;
                // An id without a method record ends up under the empty key, where it adds an
                // entry to methods.
                MethodSummary& m = out.methods[keyOf[id]];
                if (tag == UT_TAG_METHOD_LINES) {
                    m.lines = UT_ConvertJShort(p, &n);
                    // n holds the length of the value just read, so p + n is where the next field
                    // starts.
                    m.firstLine = UT_ConvertJInt(p + n, swap, &n);
                } else if (tag == UT_TAG_METHOD_COUNT) {
                    m.count = UT_ConvertJInt(p, swap, &n);
                } else {
                    int index = UT_ConvertJShort(p, &n);
                    m.lineCounts[index] = UT_ConvertJInt(p + n, swap, &n);
                }
            }
        }
    }
    UT_CloseFile(fileid);
    // ok says that the file could be opened. It does not say that each stream was read up to its
    // end tag.
    out.ok = true;
    return out;
}

}  // namespace zvtest

#endif
