// Headers under construction and the byte-order checks of headers and entries; the dumps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "snapshot_bytes.h"
#include "ut_snapshot.h"
#include "zv_test/child_process.h"

namespace {

// Tests the header while it is still in memory, then its file form, the byte-order checks and the
// dump. UT_NewHeader fixes the number of entries, UT_AddSectionInfo fills them one after another
// and keeps a running total, and UT_CommitHeader returns that total only if the entries are
// complete and agree with it. Zero stands for refusal.
TEST(SnapshotHeader, CommitWantsEveryEntryFilledWithASizeOrASource) {
    const char data[4] = {};
    UT_MemoryHeader* h = UT_NewHeader(2);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->header.zorvak_magic, UT_SNAPSHOT_MAGIC);
    EXPECT_EQ(h->header.identifier, 2u);
    EXPECT_EQ(h->header.number_sections, 2u);
    EXPECT_EQ(h->header.reserved, 0u);
    UT_AddSectionInfo(h, 1, 1, 1, "A", 4, data);
    EXPECT_EQ(UT_CommitHeader(h), 0u) << "one entry unfilled";
    UT_AddSectionInfo(h, 1, 4, 1, "B", 0, nullptr);
    EXPECT_EQ(UT_CommitHeader(h), 0u) << "an empty entry without a source";
    // An entry of size 0 counts as filled once it has a source, so the pointer serves as the mark
    // even though no byte is read through it.
    h->sections[1].source = data;
    EXPECT_EQ(UT_CommitHeader(h), 4u);
    // The sizes still add up to 4; a header whose total was altered must be caught.
    h->header.size = 5;
    EXPECT_EQ(UT_CommitHeader(h), 0u) << "sizes that do not add up";
    UT_FreeHeader(h);
}

TEST(SnapshotHeader, NamesAreCutAtTwelveBytesAndEntriesFoundByType) {
    UT_MemoryHeader* h = UT_NewHeader(3);
    UT_AddSectionInfo(h, 1, 7, 1, "TwelveLetter", 1, nullptr);
    UT_AddSectionInfo(h, 1, 8, 1, "ThirteenChars", 1, nullptr);
    UT_AddSectionInfo(h, 1, 7, 1, "Second", 1, nullptr);
    // The length is given because a 12-byte name fills its field and leaves no room for a
    // terminator.
    EXPECT_EQ(std::string(h->sections[0].entry.name, 12), "TwelveLetter");
    EXPECT_EQ(std::string(h->sections[1].entry.name, 12), "ThirteenChar");
    EXPECT_EQ(UT_GetSectionInfo(h, 7), &h->sections[0]) << "the first of its type";
    EXPECT_EQ(UT_GetSectionInfo(h, 9), nullptr);
    // The filler 0xEE makes a word that was never written differ from a zero that was.
    std::vector<unsigned char> out(24 + 3 * 36, 0xEE);
    // A real address is put in so that the zero found below at byte 32 of the entry must have been
    // written on purpose.
    h->sections[2].source = out.data();
    UT_MemCpyRealHeader(out.data(), h);
    EXPECT_EQ(wordAt(out, 0, false), UT_SNAPSHOT_MAGIC);
    EXPECT_EQ(wordAt(out, 24 + 2 * 36 + 4, false), 7u);
    EXPECT_EQ(wordAt(out, 24 + 2 * 36 + 32, false), 0u) << "no source address in the file's form";
    UT_FreeHeader(h);
}

TEST(SnapshotHeader, ByteOrderChecks) {
    const uint32_t native = UT_SNAPSHOT_MAGIC;
    // The result says whether words need swapping: 0 for this machine's order, 1 for the other.
    const uint32_t swapped = __builtin_bswap32(UT_SNAPSHOT_MAGIC);
    EXPECT_EQ(UT_CheckMagicEndian(native), 0);
    EXPECT_EQ(UT_CheckMagicEndian(swapped), 1);
    UT_SectionEntry entry = {};
    entry.endian = 1;
    EXPECT_EQ(UT_CheckSectionEndian(&entry), 0) << "1 names little-endian, this machine's order";
    // This is a 1 read in the wrong byte order. An entry's order is thus told apart by zero or not
    // zero, which holds before one knows how to read it.
    entry.endian = 0x01000000;
    EXPECT_EQ(UT_CheckSectionEndian(&entry), 0) << "any value but 0 is little-endian";
    entry.endian = 0;
    EXPECT_EQ(UT_CheckSectionEndian(&entry), 1);
}

TEST(SnapshotHeader, DumpsPrintTheWordsAsStored) {
    // In a big-endian file the identifier 2 is stored as 00 00 00 02, which this machine prints as
    // 33554432. The offset 96 is 0x60 and appears as 1610612736. The section count also prints
    // swapped, as 16777216, so the loop over the entries has to use the corrected count.
    const Bytes file = snapshotBytes(true, {{true, 3, "CCT Node", Bytes(4, 0)}});
    zv_test::ChildResult r = zv_test::runInChild([&] {
        UT_DumpHeader(reinterpret_cast<const UT_SnapshotHeader*>(file.data()));
        return 0;
    });
    zv_test::expectClean(r);
    EXPECT_EQ(r.out,
              "Header: \n"
              "\t.zorvak_magic     -26362166\n"
              "\t.identifier       33554432\n"
              "\t.time             0\n"
              "\t.size             67108864\n"
              "\t.number_sections  16777216\n"
              "\t.reserved         16777216\n"
              "\t.sections[0]\n"
              "\t\t\t\t.endian      0\n"
              "\t\t\t\t.type        50331648\n"
              "\t\t\t\t.version     16777216\n"
              "\t\t\t\t.offset_tab  1610612736\n"
              "\t\t\t\t.size_tab    67108864\n"
              "\t\t\t\t.name        CCT Node\n")
        << "a foreign header prints swapped, yet only its one entry follows";
}

}  // namespace
