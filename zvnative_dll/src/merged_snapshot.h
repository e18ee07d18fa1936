// MergedSnapshot: the coverage merge under construction. It reads each input's three record streams
// (walking them with libzvutil's bounded walk, so a record that runs past its section ends that stream
// with a message), unites classes by name in a 503-bucket hash table and methods by name and signature,
// keeps every input's run information and snapshot times, renumbers classes and methods, and writes the
// three streams of the result. It owns everything it holds. Single-threaded; the warning about unknown
// method ids is given once per process.
#ifndef ZVNATIVE_MERGED_SNAPSHOT_H
#define ZVNATIVE_MERGED_SNAPSHOT_H

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <memory>
#include <vector>

#include "current_symbol_table.h"
#include "record_buffer.h"

class MergedSnapshot {
  public:
    static constexpr int kBuckets = 503;

    MergedSnapshot() = default;
    ~MergedSnapshot();
    MergedSnapshot(const MergedSnapshot&) = delete;
    MergedSnapshot& operator=(const MergedSnapshot&) = delete;

    // One input's symbol table; null, with the message printed and the error text set, when the file
    // cannot be found, opened or read.
    std::unique_ptr<CurrentSymbolTable> readSnapshot(const char* path);
    // Consumes one record body; false at an end tag or a tag that has no place in these streams.
    bool parseData(CurrentSymbolTable& table, int tag, const unsigned char* body);
    // Folds an input in: the first input's classes are copied as they are, a later input's are merged
    // into the first class of the same name.
    void fold(const CurrentSymbolTable& input, bool first);
    // The snapshot-times record of the merge itself: now, three times.
    void addMergeTimes();
    // Gives classes and methods their new ids, in bucket and chain order.
    void renumber();
    // The symbol table, method data and line information streams, back to back, with their lengths;
    // false with the error text set when a value does not fit its record or memory runs out.
    bool write(RecordBuffer& out, uint32_t lengths[3]);

    static unsigned bucketOf(const char* name);
    const std::deque<Merge_Class*>& bucket(int b) const { return buckets_[b]; }

  private:
    bool readStream(CurrentSymbolTable& table, int fileid, uint32_t type);
    void insert(Merge_Class* c);
    bool writeSymbolTable(RecordBuffer& out);
    bool writeMethodData(RecordBuffer& out);
    bool writeLineInfo(RecordBuffer& out);

    std::vector<std::unique_ptr<Snap_RunInfo>> runInfos_;
    std::vector<std::unique_ptr<Snap_SnapshotTimes>> times_;
    std::deque<Merge_Class*> buckets_[kBuckets];  // newest first in each chain
};

#endif
