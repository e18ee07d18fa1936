#include "profile_file.h"

#include <cstdlib>

#include "ut_error.h"
#include "ut_records.h"
#include "ut_snap_classes.h"
#include "ut_snapshot.h"
#include "ut_snapshot_format.h"

namespace zvprofile {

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
    void jtime() {
        int n = 0;
        UT_ConvertJTime(at_, UT_RECORD_SWAP, &n);
        at_ += n;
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

bool readSymbols(int fileid, ProfileFile* file, std::string* why) {
    int64_t size = UT_FileSize(fileid, UT_SECTION_SYMBOL_TABLE);
    const void* data = size >= 0 ? UT_Read(fileid, UT_SECTION_SYMBOL_TABLE) : nullptr;
    if (data == nullptr) {
        *why = "no \"SymbolTable\" section";
        return false;
    }
    struct ClassRecord {
        std::string name, sourceFile;
    };
    std::map<uint32_t, ClassRecord> classes;
    UT_RecordWalk walk;
    UT_RecordWalkStart(&walk, data, static_cast<size_t>(size));
    for (;;) {
        const unsigned char* body = nullptr;
        size_t bodySize = 0;
        int tag = UT_RecordWalkNext(&walk, &body, &bodySize);
        if (tag == UT_RECORD_BROKEN) {
            *why = "SymbolTable: " + containerError();
            return false;
        }
        if (tag == UT_RECORD_NONE_LEFT) {
            *why = "SymbolTable has no end record (cut short)";
            return false;
        }
        if (tag == UT_TAG_SYMBOL_TABLE_END || tag == UT_TAG_STREAM_END) return true;
        Fields f(body);
        if (tag == UT_TAG_RUN_INFO) {
            const unsigned char* cursor = body;
            Snap_RunInfo info(&cursor, UT_RECORD_SWAP);
            file->clockMhz = info.speed;
        } else if (tag == UT_TAG_CLASS) {
            uint32_t id = f.u16();
            f.jtime();
            ClassRecord c;
            c.name = f.text();
            c.sourceFile = f.text();
            classes[id] = c;
        } else if (tag == UT_TAG_METHOD) {
            int32_t id = f.jint();
            auto owner = classes.find(f.u16());
            if (owner == classes.end() || id <= 0) {
                *why = "method " + std::to_string(id) + " of no class";
                return false;
            }
            ProfileMethod m;
            m.className = owner->second.name;
            m.sourceFile = owner->second.sourceFile;
            m.name = f.text();
            m.descriptor = f.text();
            file->methods[static_cast<uint32_t>(id)] = m;
        } else if (tag == UT_TAG_METHOD_LINES) {
            auto m = file->methods.find(static_cast<uint32_t>(f.jint()));
            if (m == file->methods.end()) {
                *why = "method lines of no method";
                return false;
            }
            m->second.lineCount = f.jshort();
            m->second.firstLine = f.jint();
        }
    }
}

}  // namespace

bool readProfileFile(const std::string& path, ProfileFile* file, std::string* why) {
    *file = ProfileFile();
    OpenSnapshot snapshot(path);
    if (snapshot.id() == 0) {
        *why = path + ": " + containerError();
        return false;
    }
    if (!readSymbols(snapshot.id(), file, why)) {
        *why = path + ": " + *why;
        return false;
    }
    int64_t size = UT_FileSize(snapshot.id(), UT_SECTION_CCT_NODE);
    const void* tree = size >= 0 ? UT_Read(snapshot.id(), UT_SECTION_CCT_NODE) : nullptr;
    if (tree == nullptr) {
        *why = path + ": no \"CCT Node\" section (not a profile)";
        return false;
    }
    bool swap = UT_FileCheckSectionEndian(snapshot.id(), UT_SECTION_CCT_NODE) != 0;
    if (!readCct(static_cast<const unsigned char*>(tree), static_cast<size_t>(size), swap, &file->nodes,
                 &file->root, why)) {
        *why = path + ": " + *why;
        return false;
    }
    return true;
}

}  // namespace zvprofile
