/*
 * Reads coverage snapshots record by record, unites their classes and methods in one hash table
 * and writes the result as three record streams. readSnapshot parses each input into its own
 * CurrentSymbolTable, and fold then copies or merges that table into buckets_. Run information and
 * snapshot times bypass the table: parseData appends them straight to the merged object. renumber
 * belongs after the last fold and before write, because the writers emit whatever ids the classes
 * and methods hold at that moment.
 */
#include "merged_snapshot.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "ut_error.h"
#include "ut_file.h"
#include "ut_records.h"
#include "ut_snapshot.h"
#include "ut_string.h"
#include "ut_timing.h"

namespace {

// Shared by all merges in the process and never reset, so a second merge with unknown ids stays
// silent.
bool warnedOfMissingMethods = false;

// The attribute makes the compiler check arguments against the format. It sits on a separate
// declaration because GCC does not accept it in this position on a definition.
void setError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void setError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Longer text is cut to fit. The sizeof is right only while ErrorMessage is an array; with a
    // pointer it would give the pointer's size.
    vsnprintf(ErrorMessage, sizeof ErrorMessage, format, args);
    va_end(args);
}

void warnOfMissingMethod(int32_t id) {
    if (warnedOfMissingMethods) return;
    warnedOfMissingMethods = true;
    fprintf(stderr, "Missing information for method id %d; some coverage information may be lost\n", id);
}

// The methods of a class in slot order.
template <typename Visit>
void forEachMethod(const Snap_Class& c, Visit visit) {
    for (int32_t i = 0; i < c.capacity; ++i) {
        // Slots may be empty. The cast relies on stored methods being Merge_Method objects, which
        // is what parseData allocates.
        if (c.methods[i] != nullptr) visit(*static_cast<Merge_Method*>(c.methods[i]));
    }
}

}  // namespace

// The chains hold raw pointers, so their classes are deleted by hand; runInfos_ and times_ release
// their own elements.
MergedSnapshot::~MergedSnapshot() {
    for (auto& chain : buckets_) {
        for (Merge_Class* c : chain) delete c;
    }
}

// Multiplies by 37 and adds each byte, wrapping at 32 bits: "AB" gives 66 + 37 * 65 = 2471, and
// 2471 % 503 is bucket 459. The signed char cast makes bytes above 127 hash alike whether or not
// plain char is signed. A null name hashes like an empty one, to bucket 0.
unsigned MergedSnapshot::bucketOf(const char* name) {
    uint32_t h = 0;
    for (const char* p = name != nullptr ? name : ""; *p != '\0'; ++p)
        h = uint32_t(int32_t(static_cast<signed char>(*p))) + 37 * h;
    return h % kBuckets;
}

std::unique_ptr<CurrentSymbolTable> MergedSnapshot::readSnapshot(const char* path) {
    std::string name = path;
    if (!UT_IsFile(name.c_str())) {
        // The path is tried as given first, then with the extension: "run1" becomes "run1.zvc".
        // Messages keep the caller's spelling.
        name += ".zvc";
        if (!UT_IsFile(name.c_str())) {
            UT_printf("%s: file not found\n", path);
            setError("%s: file not found", path);
            return nullptr;
        }
    }
    int fileid = UT_OpenFile(name.c_str(), 0, UT_SNAPSHOT_IDENTIFIER_MASK);
    if (fileid == 0) return nullptr;
    auto table = std::make_unique<CurrentSymbolTable>();
    bool read = true;
    // The symbol table has to come first: records of the other two streams name methods by id, and
    // parseData can only find ids that are already in the table.
    for (uint32_t type : {UT_SECTION_SYMBOL_TABLE, UT_SECTION_METHOD_DATA, UT_SECTION_LINE_INFO}) {
        if (!readStream(*table, fileid, type)) {
            read = false;
            break;
        }
    }
    // The loop breaks instead of returning so that the file is closed on failure too.
    UT_CloseFile(fileid);
    return read ? std::move(table) : nullptr;
}

// Fails only when the section's size or data cannot be had. A broken or unexpected record still
// gives true: what was parsed before it stays in the table, and the next stream is read.
bool MergedSnapshot::readStream(CurrentSymbolTable& table, int fileid, uint32_t type) {
    int64_t size = UT_FileSize(fileid, type);
    if (size < 0) {
        UT_printf("File size for type %d is %d\n", int(type), int(size));
        setError("File size for type %d is %d", int(type), int(size));
        return false;
    }
    const void* data = UT_ReadFile(fileid, type);
    if (data == nullptr) {
        UT_printf("No data for type %d\n", int(type));
        setError("No data for type %d", int(type));
        return false;
    }
    UT_RecordWalk walk;
    UT_RecordWalkStart(&walk, data, size_t(size));
    for (;;) {
        const unsigned char* body;
        size_t bodySize;
        int tag = UT_RecordWalkNext(&walk, &body, &bodySize);
        if (tag == UT_RECORD_NONE_LEFT) break;
        if (tag == UT_RECORD_BROKEN) {
            // Both end the stream, not the input: a tag no stream has, or a record cut off by the end.
            if (UT_GetRecordLayout(*walk.next) == nullptr) {
                fprintf(stderr, "ERROR in Snapshot, read in bad byte %d\n", *walk.next);
            } else {
                fprintf(stderr, "%s\n", UT_ErrorMessage());
            }
            break;
        }
        if (!parseData(table, tag, body)) break;
    }
    return true;
}

bool MergedSnapshot::parseData(CurrentSymbolTable& table, int tag, const unsigned char* body) {
    const int swap = UT_RECORD_SWAP;
    const unsigned char* p = body;
    int n;
    // Reads the leading method id and moves p to the field after it. For an unknown id the rest of
    // the record is left unread, which does not disturb the walk, since the walk finds the next
    // record itself.
    auto method = [&]() -> Merge_Method* {
        int32_t id = UT_ConvertJInt(p, swap, &n);
        p += n;
        Merge_Method* m = table.findMethod(id);
        if (m == nullptr) warnOfMissingMethod(id);
        return m;
    };
    switch (tag) {
        case UT_TAG_METHOD: {
            Merge_Method* m = new Merge_Method(&p, swap);
            // A class record has to precede the records of its methods, the order writeSymbolTable
            // keeps. A method without its class is reported and parsing goes on.
            if (!table.storeMethod(m))
                fprintf(stderr, "Class %x for method %s(%s) not found\n", unsigned(m->classId), m->name,
                        m->signature);
            return true;
        }
        case UT_TAG_CLASS:
            table.storeClass(new Snap_Class(&p, swap));
            return true;
        case UT_TAG_METHOD_LINES:
            if (Merge_Method* m = method()) m->addLine(&p, swap);
            return true;
        case UT_TAG_LINE_COUNT:
            if (Merge_Method* m = method()) {
                // Must come before the range check, which also compares with lineCounts.size(): an
                // empty vector would reject every index.
                m->ensureLineCounts();
                int32_t index = UT_ConvertJShort(p, &n);
                p += n;
                if ((index & 0x8000) != 0 || index < 0 || index >= m->numberOfLines ||
                    size_t(index) >= m->lineCounts.size())
                    return true;  // a line the method does not have: its count is skipped
                // Assigns rather than adds, so a repeated record for one line within an input
                // replaces the earlier count.
                m->lineCounts[size_t(index)] = UT_ConvertJInt(p, swap, &n);
            }
            return true;
        case UT_TAG_RUN_INFO:
            runInfos_.push_back(std::make_unique<Snap_RunInfo>(&p, swap));
            return true;
        case UT_TAG_METHOD_COUNT:
            if (Merge_Method* m = method()) m->count = UT_ConvertJInt(p, swap, &n);
            return true;
        case UT_TAG_SNAPSHOT_TIMES:
            times_.push_back(std::make_unique<Snap_SnapshotTimes>(&p, swap));
            return true;
        // The three streams share this parser, so any of the four end tags stops whichever stream
        // is being read.
        case UT_TAG_STREAM_END:
        case UT_TAG_SYMBOL_TABLE_END:
        case UT_TAG_LINE_INFO_END:
        case UT_TAG_METHOD_DATA_END:
            return false;
        default:
            fprintf(stderr, "ERROR in Snapshot, read in bad byte %d\n", tag);
            return false;
    }
}

// Takes ownership of c, which the destructor deletes. Adding at the front means that fold meets
// the latest class of a name first.
void MergedSnapshot::insert(Merge_Class* c) {
    buckets_[bucketOf(c->name)].push_front(c);
}

// For the first input no lookup is made, so classes that share a name within it stay separate. In
// a later input, a second class of the same name merges into the one found or inserted for the
// first.
void MergedSnapshot::fold(const CurrentSymbolTable& input, bool first) {
    for (const auto& entry : input.classes()) {
        const Snap_Class& c = *entry.second;
        Merge_Class* target = nullptr;
        if (!first) {
            for (Merge_Class* candidate : buckets_[bucketOf(c.name)]) {
                // Null and empty names count as equal, in step with bucketOf, which puts both in
                // bucket 0; strcmp itself must not be given null.
                if (strcmp(candidate->name != nullptr ? candidate->name : "",
                           c.name != nullptr ? c.name : "") == 0) {
                    target = candidate;
                    break;
                }
            }
        }
        if (target == nullptr) {
            insert(Merge_Class::copyOf(c));
        } else {
            // Only the methods are handed over; the target keeps its own class fields.
            forEachMethod(c, [target](const Merge_Method& m) { target->merge(m); });
        }
    }
}

void MergedSnapshot::addMergeTimes() {
    auto times = std::make_unique<Snap_SnapshotTimes>();
    int64_t now = UT_GetTimeMillisec();
    times->vmStartTime = times->clearTime = times->currentTime = now;
    times_.push_back(std::move(times));
}

// Both counters start at 1, and methodId is passed by address so that method numbering can run on
// from class to class.
void MergedSnapshot::renumber() {
    int32_t classId = 1, methodId = 1;
    for (auto& chain : buckets_) {
        for (Merge_Class* c : chain) c->setId(classId++, &methodId);
    }
}

namespace {

bool roomFor(RecordBuffer& out, size_t n) {
    if (out.room(n)) return true;
    // Growth starts at 512 KiB and doubles, so a failed size no larger than that means the very
    // first allocation failed.
    if (out.failedSize() <= RecordBuffer::kFirstSize) {
        setError("Out of memory");
    } else {
        setError("Out of memory error, grabbing %zu sized chunk", out.failedSize());
    }
    fprintf(stderr, "%s\n", ErrorMessage);
    return false;
}

// One tagged record: room for its tag and longest body, the tag, then the body's writer (1 or 0).
template <typename Write>
bool record(RecordBuffer& out, uint8_t tag, size_t longest, Write write) {
    // All the room is asked for before cursor() is taken, because growing may move the buffer and
    // leave an earlier pointer dangling.
    if (!roomFor(out, 1 + longest)) return false;
    out.put(tag);
    unsigned char* p = out.cursor();
    // The tag is already in the buffer here, so a failed writer spoils the whole output, not just
    // this record.
    if (write(&p) == 0) return false;  // the writer named the value that does not fit
    out.advanceTo(p);
    return true;
}

bool fitsJInt(int64_t v) {
    // -1 is the one negative value accepted; -2 is refused.
    return v == -1 || (v >= 0 && v <= UT_JINT_MAX);
}

}  // namespace

bool MergedSnapshot::writeSymbolTable(RecordBuffer& out) {
    for (auto& info : runInfos_) {
        if (!record(out, UT_TAG_RUN_INFO, info->getWriteLength(),
                    [&](unsigned char** p) { return info->write(p); }))
            return false;
    }
    for (auto& times : times_) {
        if (!record(out, UT_TAG_SNAPSHOT_TIMES, times->getWriteLength(),
                    [&](unsigned char** p) { return times->write(p); }))
            return false;
    }
    for (auto& chain : buckets_) {
        for (Merge_Class* c : chain) {
            if (!record(out, UT_TAG_CLASS, UT_SnapGetWriteClassLength(c->name, c->secondText),
                        [&](unsigned char** p) { return c->write(p); }))
                return false;
            // forEachMethod cannot be stopped early, so once this flag is false the remaining
            // visits write nothing.
            bool written = true;
            forEachMethod(*c, [&](const Merge_Method& m) {
                written =
                    written && record(out, UT_TAG_METHOD, UT_SnapGetWriteMethodLength(m.name, m.signature),
                                      [&](unsigned char** p) { return m.write(p); });
                if (written && m.numberOfLines != 0) {
                    // Follows its method's record because the reader looks the method up by id
                    // when it meets the lines.
                    written = record(out, UT_TAG_METHOD_LINES, UT_SnapGetWriteMethodLinesLength(),
                                     [&](unsigned char** p) { return m.writeLines(p); });
                }
            });
            if (!written) return false;
        }
    }
    return record(out, UT_TAG_SYMBOL_TABLE_END, 0, [](unsigned char**) { return 1; });
}

bool MergedSnapshot::writeMethodData(RecordBuffer& out) {
    bool written = true;
    for (auto& chain : buckets_) {
        for (Merge_Class* c : chain) {
            forEachMethod(*c, [&](const Merge_Method& m) {
                // Methods that never ran get no record. This also keeps -1, which fitsJInt would
                // accept, out of the stream.
                if (!written || m.count <= 0) return;
                if (!fitsJInt(m.count)) {
                    setError("The count %lld of method %s%s does not fit its record", (long long)m.count,
                             m.name, m.signature);
                    written = false;
                    return;
                }
                written = record(out, UT_TAG_METHOD_COUNT, 8, [&](unsigned char** p) {
                    *p += UT_WriteJInt(*p, m.id);
                    *p += UT_WriteJInt(*p, int32_t(m.count));
                    return 1;
                });
            });
        }
    }
    return written && record(out, UT_TAG_METHOD_DATA_END, 0, [](unsigned char**) { return 1; });
}

bool MergedSnapshot::writeLineInfo(RecordBuffer& out) {
    bool written = true;
    for (auto& chain : buckets_) {
        for (Merge_Class* c : chain) {
            forEachMethod(*c, [&](const Merge_Method& m) {
                if (!m.hasLineCounts()) return;
                // A negative line count is taken as 0 before the conversion, which would otherwise
                // turn it into a huge size.
                size_t lines = m.numberOfLines > 0 ? size_t(m.numberOfLines) : 0;
                for (size_t i = 0; written && i < lines && i < m.lineCounts.size(); ++i) {
                    int64_t count = m.lineCounts[i];
                    if (count == kNoLineData) continue;
                    // The index has a limit of its own, as it is written as a JShort; parseData
                    // skips indexes with bit 0x8000 set.
                    if (!fitsJInt(count) || i > UT_JSHORT_MAX) {
                        setError("Line %zu of method %s%s with count %lld does not fit its record", i, m.name,
                                 m.signature, (long long)count);
                        written = false;
                        // Leaves only this visit; the loop condition on written keeps later
                        // methods from writing.
                        return;
                    }
                    written = record(out, UT_TAG_LINE_COUNT, 8, [&](unsigned char** p) {
                        *p += UT_WriteJInt(*p, m.id);
                        *p += UT_WriteJShort(*p, int32_t(i));
                        *p += UT_WriteJInt(*p, int32_t(count));
                        return 1;
                    });
                }
            });
        }
    }
    return written && record(out, UT_TAG_LINE_INFO_END, 0, [](unsigned char**) { return 1; });
}

// The buffer must be empty on entry, since the first length counts from 0. If it holds 100, 130
// and 180 bytes after the three streams, the lengths are 100, 30 and 50. The && chain fixes the
// stream order and stops at the first failure.
bool MergedSnapshot::write(RecordBuffer& out, uint32_t lengths[3]) {
    size_t before = 0;
    auto measure = [&](bool written, uint32_t* length) {
        if (!written) return false;
        if (out.used() - before > UINT32_MAX) {
            setError("A merged stream of %zu bytes does not fit its section", out.used() - before);
            return false;
        }
        *length = uint32_t(out.used() - before);
        before = out.used();
        return true;
    };
    return measure(writeSymbolTable(out), &lengths[0]) && measure(writeMethodData(out), &lengths[1]) &&
           measure(writeLineInfo(out), &lengths[2]);
}
