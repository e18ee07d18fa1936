// FileReader and HMHeapDump in a real JVM, over a heap snapshot with every object type: records, the
// snapshot index, sequences, fields, checkpoints, dominators and paths to roots; the same answers from
// a file whose tables were written big-endian; and tables that lead outside their sections.
#include <gtest/gtest.h>

#include "heap_builder.h"
#include "snapshot_files.h"
#include "zv_test/temp_directory.h"

using namespace zvnative;
using zvtest::HeapBuilder;
using zvtest::lineStarting;
using zvtest::runDriver;
using zvtest::SectionData;

namespace {

// FileReader's section types.
enum : uint32_t {
    // The values run on from 5, so kFieldSymbol is 14; 15 is left out and kCheckpoint is set to 16
    // explicitly.
    kObject = 5,
    kInfo,
    kInstanceSeq,
    kReferenceSeq,
    kReferrerSeq,
    kStackTrace,
    kFrameSeq,
    kFrame,
    kFieldTable,
    kFieldSymbol,
    kCheckpoint = 16
};

// Elements: 1, 2 roots of type 4; 3 type 5; 4 type 6; 5, 6, 7 type 1; 8 type 2; 9 type 3; 10 to 17
// roots of types 7 to 14.
//   1 -> 5, null, 6      2 -> null      3 (5) -> 7      5 -> 7, 8      6 -> 8      7 -> 9      8 -> 9
struct EveryTypeHeap {
    HeapBuilder h;
    std::vector<uint8_t> symbols;
    // Only lays the sections out and never selects them, since the tests write them to a file for
    // another process to read.
    EveryTypeHeap() {
        // HeapBuilder has already put in element 0, so the first type listed becomes element 1 and
        // the table ends up with 18 elements.
        for (uint32_t type : {4, 4, 5, 6, 1, 1, 1, 2, 3, 7, 8, 9, 10, 11, 12, 13, 14}) h.add(type);
        for (uint32_t to : {5, 0, 6}) h.refer(1, to);
        // A null reference takes a place in the reference sequence but adds no referrer. With 1's
        // three entries, this puts 5's references at index 4.
        h.refer(2, 0);
        h.single(3, 7);
        h.refer(5, 7);
        h.refer(5, 8);
        h.refer(6, 8);
        h.refer(7, 9);
        h.refer(8, 9);
        // Counts and starts are derived from the references here, so every refer and single call
        // must come before it.
        h.layOut();
        h.setWords(kInfoSection, {2, 48});
        h.setWords(kInstanceSeqSection, {5, 6, 7});
        h.setWords(kStackTraceSection, {1, 2, 3, 4, 5, 6});
        h.setWords(kFrameSeqSection, {0, 1});
        h.setWords(kFrameSection, {11, 12, 21, 22});
        // Entries start at bytes 0 (a), 5 (b), 10 (s) and 15 (x), the offsets the field table
        // below uses. The - 1 drops the extra NUL that the compiler appends to the literal.
        const char entries[] = "La\0I\0Lb\0J\0Ls\0Z\0Lx\0[B\0";
        symbols.assign(entries, entries + sizeof entries - 1);
        // class 10: static s, fields a and b, superclass element 1; class 11: field x, no superclass
        h.setWords(kFieldTableSection, {10, 1, 0, 2, 1, 0, 0, 15, 1, 0});
        // 7, then n = 2 with its two words 100 and 101, then three pairs from 50, 51 on, then one
        // pair 80, 81.
        h.setWords(kHeapCheckpointSection, {7, 2, 100, 101, 3, 50, 51, 60, 61, 70, 71, 1, 80, 81});
    }

    // With foreign set, the word sections are byte-swapped and flagged as such. The symbols are
    // plain bytes and have no word order, so they are written unchanged in both cases.
    std::vector<SectionData> file(bool foreign) {
        auto words = [&](HeapSection s) {
            return foreign ? zvtest::swappedWords(h.section(s)) : h.section(s);
        };
        return {{kObject, words(kObjectSection), foreign},
                {kInfo, words(kInfoSection), foreign},
                {kInstanceSeq, words(kInstanceSeqSection), foreign},
                {kReferenceSeq, words(kReferenceSeqSection), foreign},
                {kReferrerSeq, words(kReferrerSeqSection), foreign},
                {kStackTrace, words(kStackTraceSection), foreign},
                {kFrameSeq, words(kFrameSeqSection), foreign},
                {kFrame, words(kFrameSection), foreign},
                {kFieldTable, words(kFieldTableSection), foreign},
                {kFieldSymbol, symbols, foreign},
                {kCheckpoint, words(kHeapCheckpointSection), foreign},
                {4, {}}};
    }
};

// Selection by "address" and "reset" comes first because the later queries read the selected
// tables. "record 9" follows the dominator and path queries so that a mark they left in the object
// table would show up.
const std::vector<std::string> kQueries = {
    "address",     "reset",    "record", "5",      "record",    "18",        "record", "-1",         "index",
    "id",          "instance", "1",      "1",      "id",        "instance",  "1",      "2",          "id",
    "referrer",    "0",        "0",      "id",     "reference", "0",         "0",      "id",         "frame",
    "1",           "0",        "max",    "trace",  "1",         "trace",     "2",      "frame",      "1",
    "checkpoints", "fields",   "9",      "fields", "10",        "fields",    "11",     "dominators", "paths",
    "9",           "paths",    "1",      "record", "9",         "dominators"};

// Needs at least one line in out, because the range starts one past the first.
std::vector<std::string> answers(const std::vector<std::string>& out) {
    return std::vector<std::string>(out.begin() + 1, out.end());  // all but the open line
}

TEST(HeapJni, EveryQueryOverAHeapWithEveryObjectType) {
    zv_test::TempDirectory dir("heap");
    EveryTypeHeap heap;
    std::string file = dir / "heap.zvh";
    ASSERT_TRUE(zvtest::writeSnapshot(file, heap.file(false)));
    std::vector<std::string> args = {"open", file};
    args.insert(args.end(), kQueries.begin(), kQueries.end());
    auto out = runDriver("HeapDriver", args);
    EXPECT_EQ(lineStarting(out, "address"), "address true 18");
    EXPECT_EQ(lineStarting(out, "reset"), "reset 1");
    // Reference entries before 5's are 1's three and 2's one, hence start 4. Its single referrer
    // is the first in the referrer sequence, hence start 0.
    EXPECT_EQ(lineStarting(out, "record 5 "), "record 5 1,0,0,0,0,1,0,2,4,0")
        << "type 1, one referrer, 2 refs from 4";
    EXPECT_EQ(lineStarting(out, "record 18 "), "record 18 null");
    EXPECT_EQ(lineStarting(out, "record -1 "), "record -1 null");
    // After the first two values come start and count pairs for types 4, 5, 6, 1, 2, 3 and 7 to
    // 13: type 4 starts at 1 with two elements, type 1 at 5 with three. Type 14, element 17, has
    // no pair, and the last two values stay 0.
    EXPECT_EQ(lineStarting(out, "index"),
              "index 1,18,1,2,3,1,4,1,5,3,8,1,9,1,10,1,11,1,12,1,13,1,14,1,15,1,16,1,0,0");
    // The two numbers are added: word 1 + 1 of {5, 6, 7} is 7, while 1 + 2 lies past the end and
    // gives -1.
    EXPECT_EQ(lineStarting(out, "id instance 1 1"), "id instance 1 1 7");
    EXPECT_EQ(lineStarting(out, "id instance 1 2"), "id instance 1 2 -1");
    EXPECT_EQ(lineStarting(out, "id referrer"), "id referrer 0 0 1") << "5's referrer is root 1";
    EXPECT_EQ(lineStarting(out, "id reference"), "id reference 0 0 5");
    EXPECT_EQ(lineStarting(out, "id frame"), "id frame 1 0 1");
    EXPECT_EQ(lineStarting(out, "max"), "max 2 48");
    EXPECT_EQ(lineStarting(out, "trace 1 "), "trace 1 4,5,6");
    EXPECT_EQ(lineStarting(out, "trace 2 "), "trace 2 null");
    EXPECT_EQ(lineStarting(out, "frame 1 "), "frame 1 21,22");
    EXPECT_EQ(lineStarting(out, "checkinfo"), "checkinfo 7,2,100,101");
    EXPECT_EQ(lineStarting(out, "checkmem"), "checkmem 50,60,70|51,61,71");
    EXPECT_EQ(lineStarting(out, "checkcount"), "checkcount 80|81");
    EXPECT_EQ(lineStarting(out, "statics 9 "), "statics 9 null");
    EXPECT_EQ(lineStarting(out, "statics 10 "), "statics 10 s|Z");
    EXPECT_EQ(lineStarting(out, "directs 10 "), "directs 10 a,b|I,J");
    EXPECT_EQ(lineStarting(out, "all 10 "), "all 10 a,b,x|I,J,[B")
        << "own fields first, then the superclass's";
    EXPECT_EQ(lineStarting(out, "statics 11 "), "statics 11 null");
    EXPECT_EQ(lineStarting(out, "all 11 "), "all 11 x|[B");
    // One value per element, 0 where there is none. 7 is dominated by 5, as its other referrer, 3,
    // has type 5 and does not count as a way in. 8 is reached through both 5 and 6, and 9 through
    // 7 and 8, so only root 1 dominates them.
    EXPECT_EQ(lineStarting(out, "dominators"), "dominators 0,0,0,0,0,1,1,5,1,1,0,0,0,0,0,0,0,0");
    // Depth first through the referrers, each element once: 9, 7, 5 and root 1, then 9's other
    // referrer 8, whose referrer 5 is already listed, and last 6. Element 3 refers to 7 but is not
    // listed.
    EXPECT_EQ(lineStarting(out, "paths 9 "), "paths 9 9,7,5,1,8,6");
    EXPECT_EQ(lineStarting(out, "paths 1 "), "paths 1 null") << "a root";
    EXPECT_EQ(lineStarting(out, "record 9 "), "record 9 3,0,0,0,0,2,6,0,9,0") << "no mark left behind";

    // Makes sure the swapped file really differs, or the comparison below would prove nothing.
    EXPECT_EQ(heap.file(true)[0].bytes != heap.file(false)[0].bytes, true);
    std::string foreign = dir / "foreign.zvh";
    ASSERT_TRUE(zvtest::writeSnapshot(foreign, heap.file(true)));
    args[1] = foreign;
    EXPECT_EQ(answers(runDriver("HeapDriver", args)), answers(out))
        << "big-endian tables, converted in place";
    // The first run left the converted tables in the file, so swapping them again would garble
    // every word and change the answers.
    EXPECT_EQ(answers(runDriver("HeapDriver", args)), answers(out)) << "and not converted a second time";
}

// Each damaged table should cost only the queries that depend on it: the looping superclass link
// spoils "all 10", yet "directs 10" still answers because it does not follow the chain.
TEST(HeapJni, TablesThatLeadOutsideGiveErrorAnswers) {
    zv_test::TempDirectory dir("heap");
    EveryTypeHeap heap;
    // The words are changed after the constructor's layOut; laying out again would overwrite them.
    // The real referrer sequence has only 8 words.
    heap.h.setWord(7, heap::kReferrerStartWord, 4000);  // 7's referrers beyond the sequence
    heap.h.setWord(6, heap::kReferenceStartWord, 0x7FFFFFF0);
    // The superclass word is a signed distance from the class's own element: 0xFFFFFFFF is -1 and
    // leads from element 1 back to 0, whose own link of 1 leads forward again.
    heap.h.setWords(kFieldTableSection, {10, 1, 0, 2, 1, 0, 0, 15, 1, 0xFFFFFFFF});  // 11's superclass: 10
    // Claims 40 info words where none follow, so neither the info block nor the pairs behind it
    // can be found.
    heap.h.setWords(kHeapCheckpointSection, {7, 40});
    std::string file = dir / "heap.zvh";
    ASSERT_TRUE(zvtest::writeSnapshot(file, heap.file(false)));
    auto out =
        runDriver("HeapDriver", {"open", file, "address", "reset", "paths", "9", "dominators", "fields", "10",
                                 "checkpoints", "count", "19", "reset", "record", "1", "index"});
    EXPECT_EQ(lineStarting(out, "paths 9 "), "paths 9 null");
    EXPECT_EQ(lineStarting(out, "dominators"), "dominators null");
    EXPECT_EQ(lineStarting(out, "all 10 "), "all 10 null") << "a superclass chain that loops";
    EXPECT_EQ(lineStarting(out, "directs 10 "), "directs 10 a,b|I,J");
    EXPECT_EQ(lineStarting(out, "checkinfo"), "checkinfo null");
    EXPECT_EQ(lineStarting(out, "checkmem"), "checkmem null");
    // Two resets print a line each, so this one is picked by position: reset, record and index
    // give the last three lines. After the refused reset no table is selected, hence the null
    // answers below.
    EXPECT_EQ(out[out.size() - 3], "reset 0") << "19 elements do not fit a table of 18";
    EXPECT_EQ(lineStarting(out, "record 1 "), "record 1 null");
    EXPECT_EQ(lineStarting(out, "index"), "index null");
}

}  // namespace
