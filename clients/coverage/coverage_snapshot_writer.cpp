/*
 * Turns the counts of the rewritten classes into the three sections of a coverage snapshot and
 * hands them to the file writer. One pass over the classes, sorted by name, fills three streams
 * side by side: symbols, invocation counts and line hits. The count records carry only a method
 * id, so they depend on the symbol records written under the same id in that pass. Whatever a
 * field cannot hold is clamped or left out, with one message per kind for the whole process.
 */
#include "coverage_snapshot_writer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "ut_records.h"
#include "ut_snapshot_format.h"

namespace zvcoverage {

namespace {

// The largest values the record fields can carry (ut_snapshot_format.h).
constexpr uint64_t kLargestJInt = 0x7FFEFFFF;
constexpr int32_t kLargestJShort = 32511;
constexpr uint32_t kLargestClassId = 65535;

std::atomic<bool> saidClamped{false}, saidTooManyMethods{false}, saidLongMethod{false},
    saidTooManyClasses{false};

void sayOnce(std::atomic<bool>& said, const std::string& text) {
    // exchange returns the old value, so of several threads arriving at once only one prints.
    if (!said.exchange(true)) std::fprintf(stderr, "zorvak coverage: %s\n", text.c_str());
}

int32_t countField(uint64_t count) {
    if (count <= kLargestJInt) return static_cast<int32_t>(count);
    sayOnce(saidClamped, "counts above 2147418111 are written as 2147418111, the most their field holds");
    return static_cast<int32_t>(kLargestJInt);
}

}  // namespace

zvclient::SnapshotSections encodeCoverageSnapshot(const std::vector<ClassCounts>& counts,
                                                  const zvclient::RunFacts& run) {
    std::vector<const ClassCounts*> classes;
    for (const ClassCounts& c : counts) classes.push_back(&c);
    // Pointers are sorted so that the counts are not copied; the sort is stable, so classes of the
    // same name keep the order they came in.
    std::stable_sort(classes.begin(), classes.end(), [](const ClassCounts* a, const ClassCounts* b) {
        return a->layout->name < b->layout->name;
    });

    zvclient::RecordStream symbols, methods, lines;
    zvclient::putRunRecords(symbols, run);
    int32_t classId = 0, methodId = 0;
    for (const ClassCounts* c : classes) {
        const ClassCoverage& layout = *c->layout;
        // Tested before the id is taken: class 65535 is still written, and the next one ends the
        // loop.
        if (static_cast<uint32_t>(classId) == kLargestClassId) {
            sayOnce(saidTooManyClasses, "classes after the 65535th are left out");
            break;
        }
        // Skipped before the id is advanced, so a class left out leaves no gap in the ids.
        if (layout.methods.size() > static_cast<size_t>(kLargestJShort)) {
            sayOnce(saidTooManyMethods,
                    "class " + layout.name + " has more methods than a class record holds; left out");
            continue;
        }
        ++classId;
        const char* source = layout.sourceFile.empty() ? nullptr : layout.sourceFile.c_str();
        symbols.put(UT_TAG_CLASS, UT_SnapGetWriteClassLength(layout.name.c_str(), source),
                    [&](unsigned char** at) {
                        return UT_SnapWriteClass(at, classId, layout.slot, layout.name.c_str(), source,
                                                 static_cast<int32_t>(layout.methods.size()));
                    });
        for (const MethodCoverage& m : layout.methods) {
            // Method ids run on across classes: after a class with 3 methods, the next class
            // starts at 4.
            ++methodId;
            symbols.put(UT_TAG_METHOD, UT_SnapGetWriteMethodLength(m.name.c_str(), m.descriptor.c_str()),
                        [&](unsigned char** at) {
                            return UT_SnapWriteMethod(at, methodId, classId, m.name.c_str(),
                                                      m.descriptor.c_str());
                        });
            // Line indexes are written as shorts, so a method spanning too many lines loses its
            // line records but keeps its symbol and its invocation count.
            bool spanFits = m.lineCount <= kLargestJShort;
            if (!spanFits)
                sayOnce(saidLongMethod, "lines of methods that span more than 32511 lines are left out");
            if (m.lineCount > 0 && spanFits) {
                symbols.put(UT_TAG_METHOD_LINES, UT_SnapGetWriteMethodLinesLength(), [&](unsigned char** at) {
                    return UT_SnapWriteMethodLines(at, methodId, m.lineCount, m.firstLine);
                });
            }
            int32_t invocations = countField(c->counts[m.entryCounter]);
            methods.put(UT_TAG_METHOD_COUNT, 8, [&](unsigned char** at) {
                unsigned char* p = *at;
                p += UT_WriteJInt(p, methodId);
                p += UT_WriteJInt(p, invocations);
                *at = p;
                return 1;
            });
            if (!spanFits) continue;
            for (const LineCounter& line : m.lines) {
                int32_t index = line.line - m.firstLine;
                int32_t hits = countField(c->counts[line.counter]);
                lines.put(UT_TAG_LINE_COUNT, 10, [&](unsigned char** at) {
                    unsigned char* p = *at;
                    p += UT_WriteJInt(p, methodId);
                    p += UT_WriteJShort(p, index);
                    p += UT_WriteJInt(p, hits);
                    *at = p;
                    return 1;
                });
            }
        }
    }
    // The end tags are written even when no class was, so each section is closed.
    symbols.putTag(UT_TAG_SYMBOL_TABLE_END);
    methods.putTag(UT_TAG_METHOD_DATA_END);
    lines.putTag(UT_TAG_LINE_INFO_END);

    zvclient::SnapshotSections sections;
    sections.kind = UT_SNAPSHOT_COVERAGE;
    sections.symbolTable = symbols.bytes();
    sections.methodData = methods.bytes();
    sections.lineInfo = lines.bytes();
    return sections;
}

std::string writeCoverageSnapshot(const std::vector<ClassCounts>& counts, const zvclient::RunFacts& run,
                                  const zvclient::OutputPlace& place, std::string* why) {
    return zvclient::writeSnapshotFile(place, encodeCoverageSnapshot(counts, run), why);
}

}  // namespace zvcoverage
