/*
 * Appends tagged records to one growing byte buffer and fills the two that describe a run. Each
 * record is a tag byte followed by a body that a callback writes through a cursor, so the record's
 * length comes from how far the cursor moved. The run records combine facts from the caller with
 * those of the host and the environment.
 */
#include "record_stream.h"

#include <sys/utsname.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "ut_records.h"
#include "ut_snap_classes.h"
#include "ut_snapshot_format.h"
#include "ut_timing.h"
#include "zvapi.h"

namespace zvclient {

namespace {

char* copyOf(const std::string& text) {
    return strdup(text.c_str());
}

}  // namespace

// The callback must stay within maxBody bytes and must not append to this stream, because growing
// the buffer could move the memory under its cursor.
bool RecordStream::put(uint8_t tag, uint32_t maxBody,
                       const std::function<int(unsigned char** cursor)>& write) {
    size_t start = bytes_.size();
    bytes_.resize(start + 1 + maxBody);
    bytes_[start] = tag;
    unsigned char* body = bytes_.data() + start + 1;
    unsigned char* cursor = body;
    if (write(&cursor) == 0) {
        // A refused record is cut off together with its tag, so the stream ends where it did
        // before the call.
        bytes_.resize(start);
        return false;
    }
    // Drops the unused reserve: with maxBody 100 and 40 bytes written, the record keeps 41 bytes.
    bytes_.resize(start + 1 + static_cast<size_t>(cursor - body));
    return true;
}

void RecordStream::putTag(uint8_t tag) {
    bytes_.push_back(tag);
}

int64_t wallMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void putRunRecords(RecordStream& stream, const RunFacts& run) {
    Snap_RunInfo info;
    struct utsname host;
    bool named = uname(&host) == 0;
    const char* locale = std::getenv("LANG");
    const char* program = AG_GetProgramName();
    info.version = copyOf("1");
    // Only an unset LANG becomes "C"; an empty one stays empty.
    info.locale = copyOf(locale != nullptr ? locale : "C");
    info.name = copyOf(program != nullptr ? program : "");
    info.speed = static_cast<uint32_t>(UT_GetClockRate() / 1000000);  // MHz
    info.os = copyOf(named ? host.sysname : "unknown");
    info.machine = copyOf(named ? host.machine : "unknown");
    info.date = run.nowMillis;
    info.application = copyOf(run.application);
    stream.put(UT_TAG_RUN_INFO, info.getWriteLength(),
               [&](unsigned char** cursor) { return info.write(cursor); });
    stream.put(UT_TAG_SNAPSHOT_TIMES, 24, [&](unsigned char** cursor) {
        return UT_SnapWriteTimes(cursor, run.startMillis, run.clearMillis, run.nowMillis);
    });
}

}  // namespace zvclient
