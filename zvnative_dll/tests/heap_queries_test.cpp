// The heap snapshot queries below the JNI layer: the snapshot index, field lists along superclass
// chains, checkpoint blocks and the plain accessors, each kept inside its section.
#include <gtest/gtest.h>

#include <string>

#include "heap_builder.h"
#include "heap_checkpoints.h"
#include "heap_fields.h"
#include "heap_snapshot_index.h"
#include "zvnative.h"

using namespace zvnative;
using zvtest::HeapBuilder;

namespace {

// Pairs sit in a fixed order of types, not in element order: type 4 has slots 2 and 3, type 1
// slots 8 and 9, although the type 1 elements come first here.
TEST(HeapQueries, SnapshotIndexPairsEachTypesRun) {
    HeapBuilder h;
    for (int i = 0; i < 3; ++i) h.add(1);
    for (int i = 0; i < 2; ++i) h.add(4);
    h.build();
    // The total of 6 counts element 0 besides the five added.
    int32_t index[kSnapshotIndexSize];
    ASSERT_TRUE(heapSnapshotIndex(HeapTables::current(), index));
    EXPECT_EQ(index[0], 1);
    EXPECT_EQ(index[1], 6);
    EXPECT_EQ(index[2], 4) << "type 4 starts at element 4";
    EXPECT_EQ(index[3], 2);
    EXPECT_EQ(index[8], 1) << "type 1 starts at element 1";
    EXPECT_EQ(index[9], 3);
    for (int i : {4, 5, 6, 7, 10, 11, 12, 13, 28, 29}) EXPECT_EQ(index[i], 0) << i;
}

TEST(HeapQueries, SnapshotIndexPlacesEveryKnownTypeAndSkipsOthers) {
    HeapBuilder h;
    // The first 13 types stand in the order of the index's pairs, so type i of this list is
    // element i + 1 and belongs in slots 2 + 2i and 3 + 2i: type 7, at i = 6, gives slot 14 the
    // value 7. Types 14 and 0x1F have no pair and must leave slots 28 and 29 at 0.
    const uint32_t types[] = {4, 5, 6, 1, 2, 3, 7, 8, 9, 10, 11, 12, 13, 14, 0x1F};
    for (uint32_t t : types) h.add(t);
    h.build();
    int32_t index[kSnapshotIndexSize];
    ASSERT_TRUE(heapSnapshotIndex(HeapTables::current(), index));
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(index[2 + 2 * i], i + 1) << "type " << types[i];
        EXPECT_EQ(index[3 + 2 * i], 1) << "type " << types[i];
    }
    EXPECT_EQ(index[28], 0);
    EXPECT_EQ(index[29], 0);

    HeapBuilder empty;
    empty.build();
    // build() selects one element, the builder's own element 0, so a count of zero has to be asked
    // for explicitly.
    empty.select(0);
    EXPECT_FALSE(heapSnapshotIndex(HeapTables::current(), index)) << "no elements";
}

// Field symbols: entries of a skipped byte, the name and the type, each NUL-terminated.
std::vector<uint8_t> symbols(const std::vector<std::pair<std::string, std::string>>& fields,
                             std::vector<uint32_t>* offsets) {
    std::vector<uint8_t> bytes;
    for (const auto& f : fields) {
        offsets->push_back(uint32_t(bytes.size()));
        bytes.push_back('L');
        bytes.insert(bytes.end(), f.first.begin(), f.first.end());
        bytes.push_back(0);
        bytes.insert(bytes.end(), f.second.begin(), f.second.end());
        bytes.push_back(0);
    }
    return bytes;
}

// Copies by length, so a wrong nameLength shows up as a wrong name.
std::vector<std::string> names(const std::vector<FieldSymbol>& fields) {
    std::vector<std::string> out;
    for (const FieldSymbol& f : fields) out.push_back(std::string(f.name, f.nameLength));
    return out;
}

// Class 10 (element 0): static s1, own fields a and b, superclass element 1. Class 11 (element 1): fields
// x, y and z, and the superclass link given (0: none, -1: element 0).
struct FieldHeap {
    HeapBuilder h;
    // Each class takes five words: static offset and count, field offset and count, superclass
    // link. The symbols must be built before the table, since that call fills the offsets in at.
    FieldHeap(uint32_t superOfSuper = 0) {
        h.add(1);
        std::vector<uint32_t> at;
        h.section(kFieldSymbolSection) = symbols(
            {{"s1", "I"}, {"a", "J"}, {"b", "Ljava/lang/String;"}, {"x", "I"}, {"y", "Z"}, {"z", "[B"}}, &at);
        h.setWords(kFieldTableSection, {at[0], 1, at[1], 2, 1,  //
                                        0, 0, at[3], 3, superOfSuper});
        h.build();
    }
};

TEST(HeapQueries, InstanceFieldsFollowTheSuperclassChainOwnFirst) {
    FieldHeap f;
    HeapTables tables = HeapTables::current();
    HeapFields fields(tables);
    uint32_t element;
    // Class indexes are 10 more than field table elements, so 10 gives element 0.
    ASSERT_TRUE(fields.elementOf(10, &element));
    std::vector<uint32_t> chain;
    ASSERT_TRUE(fields.superclassChain(element, &chain));
    std::vector<FieldSymbol> all;
    for (uint32_t e : chain) {
        FieldRun run;
        ASSERT_TRUE(fields.instances(e, &run));
        // collect appends, so walking the chain from the class upwards puts its own fields first.
        ASSERT_TRUE(fields.collect(run, &all));
    }
    EXPECT_EQ(names(all), (std::vector<std::string>{"a", "b", "x", "y", "z"}));
    EXPECT_EQ(std::string(all[1].type, all[1].typeLength), "Ljava/lang/String;");
    // Takes a table element rather than a class index, and counts a and b plus x, y and z but not
    // the static s1.
    EXPECT_EQ(getTotalNbrFields(0), 5);
    EXPECT_FALSE(fields.elementOf(9, &element)) << "class indexes start at 10";
    EXPECT_FALSE(fields.elementOf(12, &element)) << "beyond the field table";
    // Starting from -1 shows that a count of 0 was really written.
    int32_t count = -1, offset = -1, super = -1;
    // Class 9 lies below the first class index, yet the direct fields answer success with none,
    // while the statics call further down answers 0.
    EXPECT_EQ(getDirectsFromFieldTable(9, &count, &offset, &super), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(getDirectsFromFieldTable(10, &count, &offset, &super), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(super, 1);
    EXPECT_EQ(getStaticsFromFieldTable(9, &count, &offset), 0);
}

TEST(HeapQueries, LoopingOrEscapingChainsAndEntriesAreRefused) {
    FieldHeap looping(uint32_t(-1));  // element 1's superclass is element 0, whose is element 1
    EXPECT_EQ(getTotalNbrFields(0), -1);
    // Element 1 plus 7 is element 8, outside a table of two classes.
    FieldHeap escaping(7);
    EXPECT_EQ(getTotalNbrFields(0), -1);

    FieldHeap cut;
    HeapTables tables = HeapTables::current();
    HeapFields fields(tables);
    std::vector<FieldSymbol> out;
    // Counting from offset 0 includes the static s1, which makes six entries; the seventh would
    // start at the end of the section.
    EXPECT_FALSE(fields.collect(FieldRun{0, 7}, &out)) << "seven entries where six are";
    FieldSymbol symbol;
    size_t next;
    // The last two bytes are the B of "[B" and its NUL. Read as an entry, B is the skipped byte
    // and the name is empty, so the type would start right at the end.
    EXPECT_FALSE(fields.symbolAt(tables.symbolBytes() - 2, &symbol, &next)) << "no terminator left";
}

TEST(HeapQueries, CheckpointBlocksAreFoundInOrder) {
    HeapBuilder h;
    h.add(1);
    // n = 2: words 0..3; m = 3 at 4, pairs at 5..10; k = 1 at 11, one pair at 12, 13.
    h.setWords(kHeapCheckpointSection, {7, 2, 100, 101, 3, 50, 51, 60, 61, 70, 71, 1, 80, 81});
    h.build();
    HeapTables tables = HeapTables::current();
    const WordSection& s = tables.section(kHeapCheckpointSection);
    size_t words;
    // Two leading words plus n = 2 make 4, which is also where the next block's count m stands.
    ASSERT_TRUE(checkpointInfoWords(s, &words));
    EXPECT_EQ(words, 4u);
    CheckpointPairs memory, counts;
    ASSERT_TRUE(checkpointPairs(s, 0, &memory));
    EXPECT_EQ(memory.first, 5u);
    EXPECT_EQ(memory.count, 3u);
    // The second block can only be found by stepping over the first: 5 + 2 * 3 = 11 holds k, so
    // its pairs start at 12.
    ASSERT_TRUE(checkpointPairs(s, 1, &counts));
    EXPECT_EQ(counts.first, 12u);
    EXPECT_EQ(counts.count, 1u);

    // 30 pairs need 60 words from word 5, but only one is there. The info block ends before that
    // and is still found; the second block is lost too, as its place depends on m.
    h.setWords(kHeapCheckpointSection, {7, 2, 100, 101, 30, 50});  // m pairs beyond the section
    // setWords may move the section's bytes, so they must be selected again and fresh tables
    // taken; s still belongs to the earlier tables.
    h.select();
    HeapTables cutTables = HeapTables::current();
    const WordSection& cut = cutTables.section(kHeapCheckpointSection);
    EXPECT_TRUE(checkpointInfoWords(cut, &words));
    EXPECT_FALSE(checkpointPairs(cut, 0, &memory));
    EXPECT_FALSE(checkpointPairs(cut, 1, &counts));

    // The builder never hands over an empty checkpoint section, so this one stands for a snapshot
    // without checkpoints.
    HeapBuilder none;
    none.add(1);
    none.build();
    HeapTables noTables = HeapTables::current();
    EXPECT_FALSE(checkpointInfoWords(noTables.section(kHeapCheckpointSection), &words));
}

TEST(HeapQueries, AccessorsStayInsideTheirSections) {
    HeapBuilder h;
    uint32_t root = h.add(4), a = h.add(1);
    h.refer(root, a);
    h.setWords(kInstanceSeqSection, {5, 6, 7});
    h.setWords(kStackTraceSection, {1, 2, 3, 4, 5, 6});
    h.build();
    EXPECT_EQ(getTotalNbrCellsObjectTable(), 3);
    EXPECT_NE(getObjectCellFromObjectTable(2), nullptr);
    EXPECT_EQ(getObjectCellFromObjectTable(3), nullptr);
    EXPECT_EQ(getObjectCellFromObjectTable(-1), nullptr);
    EXPECT_EQ(getObjectIDFromInstanceTable(1, 1), 7);
    EXPECT_EQ(getObjectIDFromInstanceTable(1, 2), -1);
    // The sum, 1, would lie inside the sequence, but a negative start is refused all the same.
    EXPECT_EQ(getObjectIDFromInstanceTable(-5, 6), -1);
    EXPECT_EQ(getObjectIDFromReferenceTable(0, 0), int32_t(a));
    EXPECT_EQ(getObjectIDFromReferrerTable(0, 0), int32_t(root));
    EXPECT_EQ(getFrameIDFromFrameSequenceTable(0, 0), -1) << "no frame sequence";
    // A trace takes three words, so six words hold traces 0 and 1.
    EXPECT_NE(getTraceFromStackTable(1), nullptr);
    EXPECT_EQ(getTraceFromStackTable(2), nullptr);
    EXPECT_EQ(getFrameFromFrameTable(0), nullptr);

    // The table has three elements including element 0. The whole selection is refused rather than
    // cut to fit, so even element 1, which exists, is no longer found.
    h.select(4);  // a count the object table cannot hold
    EXPECT_EQ(getTotalNbrCellsObjectTable(), 0);
    EXPECT_EQ(getObjectCellFromObjectTable(1), nullptr);
}

}  // namespace
