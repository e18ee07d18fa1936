#include "coverage_file.h"

#include <cstdlib>
#include <memory>

#include "ut_error.h"
#include "ut_records.h"
#include "ut_snapshot.h"
#include "ut_snapshot_format.h"

namespace zvcoverage {

namespace {

class OpenSnapshot {
  public:
    explicit OpenSnapshot(const std::string& path)
        : id_(UT_OpenFileView(path.c_str(), UT_SNAPSHOT_IDENTIFIER_MASK)) {}
    ~OpenSnapshot() {
        if (id_ != 0) UT_CloseFile(id_);
    }
    OpenSnapshot(const OpenSnapshot&) = delete;
    OpenSnapshot& operator=(const OpenSnapshot&) = delete;
    int id() const { return id_; }

  private:
    int id_;
};

std::string containerError() {
    const char* text = UT_ErrorMessage();
    return text != nullptr && *text != '\0' ? text : "not a snapshot file";
}

// The body's fields, decoded in order (the walk has checked that they lie in the section).
class Fields {
  public:
    explicit Fields(const unsigned char* body) : at_(body) {}
    int32_t jint() {
        int n = 0;
        int32_t v = UT_ConvertJInt(at_, UT_RECORD_SWAP, &n);
        at_ += n;
        return v;
    }
    int32_t jshort() {
        int n = 0;
        int32_t v = UT_ConvertJShort(at_, &n);
        at_ += n;
        return v;
    }
    int64_t jtime() {
        int n = 0;
        int64_t v = UT_ConvertJTime(at_, UT_RECORD_SWAP, &n);
        at_ += n;
        return v;
    }
    uint32_t u16() {
        uint32_t v = static_cast<uint32_t>(at_[0]) | static_cast<uint32_t>(at_[1]) << 8;
        at_ += 2;
        return v;
    }
    std::string text() {
        int n = 0;
        char* v = UT_ConvertString(at_, UT_RECORD_SWAP, &n);
        at_ += n;
        std::string out = v != nullptr ? v : "";
        std::free(v);
        return out;
    }

  private:
    const unsigned char* at_;
};

struct Reading {
    CoverageFile* file;
    std::map<uint32_t, size_t> classes;                    // class id -> index
    std::map<int32_t, std::pair<size_t, size_t>> methods;  // method id -> class, method index
    std::string* why;

    CoverageMethod* method(int32_t id) {
        auto found = methods.find(id);
        if (found == methods.end()) return nullptr;
        return &file->classes[found->second.first].methods[found->second.second];
    }
    bool fail(const std::string& what) {
        *why = what;
        return false;
    }
};

// Walks one section; record reads each record and may refuse it.
template <typename Record>
bool walkSection(int fileid, uint32_t type, const char* name, int endTag, Reading& reading, Record record) {
    int64_t size = UT_FileSize(fileid, type);
    const void* data = size >= 0 ? UT_Read(fileid, type) : nullptr;
    if (data == nullptr) return reading.fail(std::string("no \"") + name + "\" section");
    UT_RecordWalk walk;
    UT_RecordWalkStart(&walk, data, static_cast<size_t>(size));
    for (;;) {
        const unsigned char* body = nullptr;
        size_t bodySize = 0;
        int tag = UT_RecordWalkNext(&walk, &body, &bodySize);
        if (tag == UT_RECORD_BROKEN) return reading.fail(std::string(name) + ": " + containerError());
        if (tag == UT_RECORD_NONE_LEFT)
            return reading.fail(std::string(name) + " has no end record (cut short)");
        if (tag == endTag || tag == UT_TAG_STREAM_END) return true;
        if (!record(tag, body)) return false;
    }
}

}  // namespace

bool readCoverageFile(const std::string& path, CoverageFile* file, std::string* why) {
    *file = CoverageFile();
    OpenSnapshot snapshot(path);
    if (snapshot.id() == 0) {
        *why = path + ": " + containerError();
        return false;
    }
    Reading reading{file, {}, {}, why};
    bool symbols =
        walkSection(snapshot.id(), UT_SECTION_SYMBOL_TABLE, "SymbolTable", UT_TAG_SYMBOL_TABLE_END, reading,
                    [&](int tag, const unsigned char* body) {
                        Fields f(body);
                        if (tag == UT_TAG_CLASS) {
                            uint32_t id = f.u16();
                            f.jtime();
                            CoverageClass c;
                            c.name = f.text();
                            c.sourceFile = f.text();
                            reading.classes[id] = file->classes.size();
                            file->classes.push_back(c);
                        } else if (tag == UT_TAG_METHOD) {
                            int32_t id = f.jint();
                            uint32_t classId = f.u16();
                            auto owner = reading.classes.find(classId);
                            if (owner == reading.classes.end())
                                return reading.fail("method " + std::to_string(id) + " of no class");
                            CoverageMethod m;
                            m.name = f.text();
                            m.descriptor = f.text();
                            std::vector<CoverageMethod>& list = file->classes[owner->second].methods;
                            reading.methods[id] = {owner->second, list.size()};
                            list.push_back(m);
                        } else if (tag == UT_TAG_METHOD_LINES) {
                            CoverageMethod* m = reading.method(f.jint());
                            if (m == nullptr) return reading.fail("method lines of no method");
                            m->lineCount = f.jshort();
                            m->firstLine = f.jint();
                        }
                        return true;
                    });
    if (!symbols) {
        *why = path + ": " + *why;
        return false;
    }
    bool counts =
        walkSection(snapshot.id(), UT_SECTION_METHOD_DATA, "Method Data", UT_TAG_METHOD_DATA_END, reading,
                    [&](int tag, const unsigned char* body) {
                        if (tag != UT_TAG_METHOD_COUNT) return true;
                        Fields f(body);
                        CoverageMethod* m = reading.method(f.jint());
                        if (m == nullptr) return reading.fail("a count of no method");
                        m->invocations = f.jint();
                        return true;
                    }) &&
        walkSection(snapshot.id(), UT_SECTION_LINE_INFO, "Line Info", UT_TAG_LINE_INFO_END, reading,
                    [&](int tag, const unsigned char* body) {
                        if (tag != UT_TAG_LINE_COUNT) return true;
                        Fields f(body);
                        CoverageMethod* m = reading.method(f.jint());
                        if (m == nullptr) return reading.fail("a line count of no method");
                        int32_t index = f.jshort();
                        int32_t hits = f.jint();
                        if (index < 0 || index >= m->lineCount)
                            return reading.fail("a line count outside its method");
                        m->lineHits[m->firstLine + index] = hits;
                        return true;
                    });
    if (!counts) *why = path + ": " + *why;
    return counts;
}

}  // namespace zvcoverage
