// Writes snapshot files for the report tests through libzvutil's own container and record writers:
// record streams built record by record, then a file of the sections given. Tests may append raw
// bytes to a stream to break it on purpose. Single-threaded test code.
#ifndef ZORVAK_TESTS_SNAPSHOT_BUILDER_H
#define ZORVAK_TESTS_SNAPSHOT_BUILDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "ut_error.h"
#include "ut_records.h"
#include "ut_snapshot.h"

namespace zvreport_test {

// Builds record streams in memory and writes lists of sections to a snapshot file. Each record
// method reserves its largest possible size through room(), lets a library writer advance a cursor
// through that space, and trims the rest in finish(); returning the stream allows calls to be
// chained. Nothing checks the order of records or adds an end tag, so a caller must call end()
// itself, and can leave a stream broken on purpose. writeSnapshot() then passes the finished bytes
// to the library.
class RecordStream {
  public:
    RecordStream& classRecord(int32_t id, const std::string& name, const std::string& secondText,
                              int32_t methods = 1) {
        unsigned char* cursor =
            room(UT_TAG_CLASS, UT_SnapGetWriteClassLength(name.c_str(), secondText.c_str()));
        UT_SnapWriteClass(&cursor, id, 0, name.c_str(), secondText.c_str(), methods);
        return finish(cursor);
    }
    RecordStream& method(int32_t id, int32_t classId, const std::string& name, const std::string& signature) {
        unsigned char* cursor =
            room(UT_TAG_METHOD, UT_SnapGetWriteMethodLength(name.c_str(), signature.c_str()));
        UT_SnapWriteMethod(&cursor, id, classId, name.c_str(), signature.c_str());
        return finish(cursor);
    }
    RecordStream& methodLines(int32_t id, int32_t numberOfLines, int32_t firstLine) {
        unsigned char* cursor = room(UT_TAG_METHOD_LINES, UT_SnapGetWriteMethodLinesLength());
        UT_SnapWriteMethodLines(&cursor, id, numberOfLines, firstLine);
        return finish(cursor);
    }
    RecordStream& snapshotTimes() {
        unsigned char* cursor = room(UT_TAG_SNAPSHOT_TIMES, 24);
        UT_SnapWriteTimes(&cursor, 1, 0, 5);
        return finish(cursor);
    }
    RecordStream& methodCount(int32_t id, int32_t count) {
        unsigned char* cursor = room(UT_TAG_METHOD_COUNT, 8);
        cursor += UT_WriteJInt(cursor, id);
        cursor += UT_WriteJInt(cursor, count);
        return finish(cursor);
    }
    // Ten bytes are the upper limit: 4 + 2 + 4. Small values take less, so lineCount(5, 2, 1) uses
    // 2 + 1 + 2 after its tag and finish() drops the other five.
    RecordStream& lineCount(int32_t id, int32_t index, int32_t count) {
        unsigned char* cursor = room(UT_TAG_LINE_COUNT, 10);
        cursor += UT_WriteJInt(cursor, id);
        cursor += UT_WriteJShort(cursor, index);
        cursor += UT_WriteJInt(cursor, count);
        return finish(cursor);
    }
    RecordStream& end(int tag) {
        bytes_.push_back(static_cast<unsigned char>(tag));
        return *this;
    }
    RecordStream& raw(const std::vector<unsigned char>& bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // Cuts anywhere, also inside a record. A size above the current one would add zero bytes.
    RecordStream& truncate(size_t size) {
        bytes_.resize(size);
        return *this;
    }
    const std::vector<unsigned char>& bytes() const { return bytes_; }

  private:
    // The pointer is into bytes_ and lasts only until the vector grows again, so nothing may be
    // appended before finish() gets the cursor back.
    unsigned char* room(int tag, size_t most) {
        mark_ = bytes_.size();
        bytes_.resize(mark_ + 1 + most);
        bytes_[mark_] = static_cast<unsigned char>(tag);
        return bytes_.data() + mark_ + 1;
    }
    RecordStream& finish(unsigned char* cursor) {
        bytes_.resize(static_cast<size_t>(cursor - bytes_.data()));
        return *this;
    }

    std::vector<unsigned char> bytes_;
    size_t mark_ = 0;
};

struct Section {
    uint32_t type;
    std::string name;
    std::vector<unsigned char> data;
    // Left out by sections made of records; the call tree section sets it to the host's byte
    // order.
    uint32_t endian = 0;
};

// Creates path (which must not exist) holding the sections in order; false with libzvutil's text.
inline bool writeSnapshot(const std::string& path, const std::vector<Section>& sections, std::string* error) {
    UT_MemoryHeader* header = UT_NewHeader(static_cast<uint32_t>(sections.size()));
    // data() of an empty vector may be null, so an empty section passes the address of this byte
    // with size 0. Being static, it outlives the loop.
    static const unsigned char kNothing = 0;
    for (const Section& s : sections) {
        UT_AddSectionInfo(header, s.endian, s.type, 1, s.name.c_str(), static_cast<uint32_t>(s.data.size()),
                          s.data.empty() ? &kNothing : s.data.data());
    }
    // Each step runs only if the one before it succeeded, and a fileid of 0 means that no file was
    // opened.
    bool ok = UT_CommitHeader(header) != 0;
    int fileid = ok ? UT_LockFile(path.c_str()) : 0;
    ok = fileid != 0 && UT_CreateGenericSnapshot(fileid, header) != 0;
    // The message is fetched before the cleanup calls below, so it describes the step that failed.
    if (!ok) *error = UT_ErrorMessage();
    UT_FreeHeader(header);
    if (fileid != 0) UT_CloseFile(fileid);
    return ok;
}

}  // namespace zvreport_test

#endif
