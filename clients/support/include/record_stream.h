// Building the record streams of a snapshot (ut_records.h): a growing buffer of tagged records, and the
// records that every reference client's symbol table starts with (run information and snapshot times).
// A writer that refuses a value (one its field cannot carry) leaves the stream as it was and makes the
// put fail, so the caller decides what to leave out. Plain data; one thread.
#ifndef ZVCLIENT_RECORD_STREAM_H
#define ZVCLIENT_RECORD_STREAM_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

namespace zvclient {

class RecordStream {
  public:
    // Appends the tag and the body that write puts at the cursor (at most maxBody bytes); false, and
    // nothing appended, when write returns 0.
    bool put(uint8_t tag, uint32_t maxBody, const std::function<int(unsigned char** cursor)>& write);
    // A record without a body (the end tags).
    void putTag(uint8_t tag);
    const std::vector<unsigned char>& bytes() const { return bytes_; }

  private:
    std::vector<unsigned char> bytes_;
};

// What the run information and snapshot times records say about a run.
struct RunFacts {
    std::string application;                                  // "coverage" or "profiler"
    int64_t startMillis = 0, clearMillis = 0, nowMillis = 0;  // wall clock; clear 0: never cleared
};

// Appends the run information (tag 39) and snapshot times (tag 55) records.
void putRunRecords(RecordStream& stream, const RunFacts& run);

// The wall clock in milliseconds since the epoch.
int64_t wallMillis();

}  // namespace zvclient

#endif
