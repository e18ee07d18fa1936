// Writing snapshot files: the layout, the standard four-section file, the viewer information, keeping
// and closing. Files are checked byte by byte against the layout, not only read back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "snapshot_bytes.h"
#include "ut_error.h"
#include "ut_snapshot.h"
#include "zv_test/child_process.h"
#include "zv_test/temp_directory.h"

namespace {

// Follows snapshot files from an in-memory header to the bytes on disk. A test locks a new file,
// which yields an id, writes a header with its sections through that id and closes it, then reads
// the file raw or through the library. Further tests replace the viewer information in place,
// force refusals for headers, offsets and disk room, and keep a file under other names. The
// directory belongs to the fixture, which is built anew for each test, so file names cannot clash.
class SnapshotWriter : public ::testing::Test {
  protected:
    zv_test::TempDirectory dir{"snapshot"};
};

TEST_F(SnapshotWriter, ThreeSectionsOfTenZeroAndSeventeenBytes) {
    const Bytes a(10, 0xAA), c(17, 0xCC);
    UT_MemoryHeader* header = UT_NewHeader(3);
    ASSERT_NE(header, nullptr);
    // The return value is the total so far, which is why the empty second section gives 10 again.
    EXPECT_EQ(UT_AddSectionInfo(header, 1, 1, 1, "SymbolTable", 10, a.data()), 10u);
    EXPECT_EQ(UT_CommitHeader(header), 0u) << "two entries are still unfilled";
    // The source is never read for a size of 0, but without it the entry would count as unfilled
    // and the commit would fail.
    EXPECT_EQ(UT_AddSectionInfo(header, 1, 2, 1, "Line Info", 0, a.data()), 10u);
    EXPECT_EQ(UT_AddSectionInfo(header, 1, 15, 1, "Method Data", 17, c.data()), 27u);
    EXPECT_EQ(UT_AddSectionInfo(header, 1, 4, 1, "Viewer Info", 0, a.data()), 0u) << "the header is full";
    EXPECT_EQ(UT_CommitHeader(header), 27u);
    const std::string path = dir / "layout.zvp";
    const int id = UT_LockFile(path.c_str());
    ASSERT_NE(id, 0) << UT_ErrorMessage();
    EXPECT_EQ(UT_LockFile(path.c_str()), 0) << "the file exists";
    EXPECT_EQ(UT_CreateGenericSnapshot(id, header), id) << UT_ErrorMessage();
    UT_FreeHeader(header);
    ASSERT_EQ(UT_CloseFile(id), 1);

    const Bytes file = readBytes(path);
    ASSERT_EQ(file.size(), 208u);
    EXPECT_EQ(wordAt(file, 0, false), UT_SNAPSHOT_MAGIC);
    EXPECT_EQ(wordAt(file, 4, false), 2u);
    // The size in the header is 10 + 0 + 17 and leaves out the padding that makes the file longer.
    EXPECT_EQ(wordAt(file, 12, false), 27u);
    EXPECT_EQ(wordAt(file, 16, false), 3u);
    EXPECT_EQ(wordAt(file, 20, false), 3u);
    // The table ends at 60 + 36 * 3 = 168, already a multiple of 8. Ten bytes are padded to 16,
    // giving 184; the empty section takes no room, so the third starts there too. It ends at 201,
    // padded to 208.
    const uint32_t offsets[] = {168, 184, 184};
    for (int i = 0; i < 3; ++i) {
        // An entry is 36 bytes long and the first follows the 24-byte header; its offset is at
        // byte 12 and its source word at byte 32.
        EXPECT_EQ(wordAt(file, 24 + 36 * i + 12, false), offsets[i]) << "entry " << i;
        EXPECT_EQ(wordAt(file, 24 + 36 * i + 32, false), 0u) << "no source address reaches the file";
    }
    EXPECT_EQ(Bytes(file.begin() + 168, file.begin() + 178), a);
    EXPECT_EQ(Bytes(file.begin() + 178, file.begin() + 184), Bytes(6, 0)) << "padding is zero";
    EXPECT_EQ(Bytes(file.begin() + 184, file.begin() + 201), c);
    EXPECT_EQ(Bytes(file.begin() + 201, file.end()), Bytes(7, 0));
}

TEST_F(SnapshotWriter, EntriesAreWrittenInTheByteOrderTheyName) {
    const Bytes data = {1, 2, 3, 4};
    UT_MemoryHeader* header = UT_NewHeader(2);
    // The second argument names the order: 0 is big-endian and 1 little-endian. It governs the
    // words of the entry, while the header itself keeps this machine's order.
    UT_AddSectionInfo(header, 0, 3, 1, "CCT Node", 4, data.data());
    UT_AddSectionInfo(header, 1, 4, 1, "Viewer Info", 0, data.data());
    const std::string path = dir / "orders.zvp";
    const int id = UT_LockFile(path.c_str());
    ASSERT_EQ(UT_CreateGenericSnapshot(id, header), id);
    UT_FreeHeader(header);
    EXPECT_EQ(UT_FileCheckSectionEndian(id, 3), 1);
    EXPECT_EQ(UT_FileSize(id, 3), 4) << "found and sized through its own order";
    UT_CloseFile(id);
    const Bytes file = readBytes(path);
    EXPECT_EQ(wordAt(file, 24 + 4, true), 3u) << "a big-endian entry";
    // Two entries end at 60 + 72 = 132, rounded up to 136.
    EXPECT_EQ(wordAt(file, 24 + 12, true), 136u);
    EXPECT_EQ(wordAt(file, 60 + 4, false), 4u) << "a little-endian entry";
}

TEST_F(SnapshotWriter, TheStandardSnapshotsOfBothKinds) {
    Bytes data;
    // Thirty bytes are 10 of symbols, 12 for the middle section and 8 of lines, with each value
    // equal to its position, so a wrong start shows at once.
    for (int i = 0; i < 30; ++i) data.push_back((unsigned char)i);
    for (int kind : {(int)UT_SNAPSHOT_CCT, 0}) {
        SCOPED_TRACE(kind);
        const std::string path = dir / ("standard" + std::to_string(kind) + ".zvp");
        const int id = UT_LockFile(path.c_str());
        ASSERT_EQ(UT_createSnapshot(kind, id, data.data(), 10, 12, 8), id) << UT_ErrorMessage();
        const unsigned char* symbols = static_cast<unsigned char*>(UT_Read(id, 1));
        ASSERT_NE(symbols, nullptr);
        EXPECT_EQ(Bytes(symbols, symbols + 10), Bytes(data.begin(), data.begin() + 10));
        const unsigned char* lines = static_cast<unsigned char*>(UT_Read(id, 2));
        ASSERT_NE(lines, nullptr);
        // For the tree kind the input has no middle part, so the lines directly follow the symbols
        // at 10. Otherwise they come after the method data, at 10 + 12 = 22.
        const size_t linesFrom = kind == UT_SNAPSHOT_CCT ? 10 : 22;
        EXPECT_EQ(Bytes(lines, lines + 8), Bytes(data.begin() + linesFrom, data.begin() + linesFrom + 8));
        const uint32_t middle = kind == UT_SNAPSHOT_CCT ? UT_SECTION_CCT_NODE : UT_SECTION_METHOD_DATA;
        const unsigned char* second = static_cast<unsigned char*>(UT_Read(id, middle));
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(UT_FileSize(id, middle), 12);
        if (kind == UT_SNAPSHOT_CCT) {
            EXPECT_EQ(Bytes(second, second + 12), Bytes(12, 0)) << "the tree's space is reserved, zeroed";
        } else {
            EXPECT_EQ(Bytes(second, second + 12), Bytes(data.begin() + 10, data.begin() + 22));
        }
        EXPECT_EQ(UT_FileSize(id, UT_SECTION_VIEWER_INFO), 0);
        for (uint32_t type : {1u, 2u, middle, 4u}) EXPECT_EQ(UT_FileCheckSectionEndian(id, type), 0) << type;
        char name[UT_SECTION_NAME_SIZE];
        // Null is passed for the fields that are not wanted. The name need not end in a zero, so
        // it is compared by length.
        UT_GetFileSectionInfo(id, 1, nullptr, nullptr, nullptr, nullptr, name);
        EXPECT_EQ(std::string(name, 11), "SymbolTable");
        UT_CloseFile(id);
    }
}

TEST_F(SnapshotWriter, ViewerInformationOfFiveThousandBytesIsReadBack) {
    const Bytes data(24, 7);
    const std::string path = dir / "viewer.zvp";
    int id = UT_LockFile(path.c_str());
    ASSERT_EQ(UT_createSnapshot(0, id, data.data(), 8, 8, 8), id);
    Bytes info(5000);
    // The pattern repeats only after 256 bytes, so a block stored a few bytes off would not
    // compare equal.
    for (size_t i = 0; i < info.size(); ++i) info[i] = (unsigned char)(i * 7);
    ASSERT_EQ(UT_WriteViewerInfoToFile(id, info.data(), 5000), 1) << UT_ErrorMessage();
    EXPECT_EQ(UT_FileSize(id, UT_SECTION_VIEWER_INFO), 5000);
    // The header's total has to follow the section as it grows: 8 + 8 + 8 bytes from the creation
    // plus the 5000 written now.
    EXPECT_EQ(UT_FileHeaderInfo(id)->size, 24u + 5000u);
    unsigned char* read = static_cast<unsigned char*>(UT_Read(id, UT_SECTION_VIEWER_INFO));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Bytes(read, read + 5000), info);
    // UT_Read hands its caller a buffer of its own, to be released with free.
    free(read);
    // Shorter again: the section shrinks, the file keeps its length.
    ASSERT_EQ(UT_WriteViewerInfoToFile(id, "abc", 3), 1);
    // Closing and opening again makes sure that the shrunken size is in the file and not just in
    // the state kept for the open id.
    UT_CloseFile(id);

    id = UT_OpenFile(path.c_str(), 0, 3);
    ASSERT_NE(id, 0) << UT_ErrorMessage();
    EXPECT_EQ(UT_FileSize(id, UT_SECTION_VIEWER_INFO), 3);
    read = static_cast<unsigned char*>(UT_Read(id, UT_SECTION_VIEWER_INFO));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(read), 3), "abc");
    free(read);
    // Null is accepted together with a length of 0 and empties the section.
    ASSERT_EQ(UT_WriteViewerInfoToFile(id, nullptr, 0), 1);
    read = static_cast<unsigned char*>(UT_Read(id, UT_SECTION_VIEWER_INFO));
    // A null result means failure, so an empty section has to give some buffer for the two to be
    // told apart.
    ASSERT_NE(read, nullptr) << "an empty section reads as one byte";
    free(read);
    UT_CloseFile(id);
}

TEST_F(SnapshotWriter, ViewerInformationThatIsNotLastIsNotGrownOverTheNextSection) {
    const Bytes data(16, 5);
    UT_MemoryHeader* header = UT_NewHeader(2);
    // The viewer information lies at 136 to 143 and the symbols begin at 144. Eight bytes fit
    // exactly and a ninth would land on the symbols.
    UT_AddSectionInfo(header, 1, 4, 1, "Viewer Info", 8, data.data());
    UT_AddSectionInfo(header, 1, 1, 1, "SymbolTable", 8, data.data() + 8);
    const std::string path = dir / "notlast.zvp";
    const int id = UT_LockFile(path.c_str());
    ASSERT_EQ(UT_CreateGenericSnapshot(id, header), id);
    UT_FreeHeader(header);
    EXPECT_EQ(UT_WriteViewerInfoToFile(id, "12345678", 8), 1) << "within its own space";
    const Bytes more(9, 1);
    EXPECT_EQ(UT_WriteViewerInfoToFile(id, more.data(), 9), 0);
    // The expected text holds the id 1, so this test must get the first fileid; a test before it
    // that left a file open could shift the number.
    EXPECT_STREQ(
        UT_ErrorMessage(),
        "Write to file failed, the viewer information of fileid 1 would overwrite other parts of it");
    const unsigned char* symbols = static_cast<unsigned char*>(UT_Read(id, 1));
    EXPECT_EQ(Bytes(symbols, symbols + 8), Bytes(8, 5)) << "the next section is intact";
    UT_CloseFile(id);
}

// A foreign file whose viewer information claims a place inside the section table: writing there would
// overwrite the table itself.
TEST_F(SnapshotWriter, ViewerInformationPlacedOverTheTableIsNotWritten) {
    Bytes bytes =
        snapshotBytes(false, {{false, 1, "SymbolTable", {1, 2, 3, 4}}, {false, 4, "Viewer Info", {}}});
    // The stored offset was 144 with its upper bytes zero, so changing the lowest byte is enough
    // to make it 40. That is the size word of the first entry, at 24 + 16.
    bytes[24 + 36 + 12] = 40;  // the viewer information's offset_tab: inside the first entry
    writeBytes(dir / "table.zvp", bytes);
    const int id = UT_OpenFile((dir / "table.zvp").c_str(), 0, 3);
    ASSERT_NE(id, 0) << UT_ErrorMessage();
    EXPECT_EQ(UT_WriteViewerInfoToFile(id, "xxxx", 4), 0);
    // Four bytes written at 40 would have replaced this very size.
    EXPECT_EQ(UT_FileSize(id, 1), 4) << "the table is intact";
    UT_CloseFile(id);
    EXPECT_EQ(readBytes(dir / "table.zvp"), bytes);
}

TEST_F(SnapshotWriter, HeadersThatCannotBeWrittenAreRefused) {
    EXPECT_EQ(UT_NewHeader(0), nullptr);
    UT_MemoryHeader* header = UT_NewHeader(2);
    // The sum with 0x20 would pass 32 bits, so the next call is refused. The header then still has
    // one entry unfilled, which is what the first creation fails on.
    UT_AddSectionInfo(header, 1, 1, 1, "A", 0xFFFFFFF0u, nullptr);
    EXPECT_EQ(UT_AddSectionInfo(header, 1, 2, 1, "B", 0x20, nullptr), 0u) << "the total would pass 32 bits";
    const int id = UT_LockFile((dir / "big.zvp").c_str());
    EXPECT_EQ(UT_CreateGenericSnapshot(id, header), 0) << "one entry is unfilled";
    // Now the total is 0xFFFFFFF8, or 4294967288, and still fits. Section data starts at 136,
    // however, so the positions after the first section do not. The refusal comes before the null
    // sources are needed.
    UT_AddSectionInfo(header, 1, 2, 1, "B", 0x8, nullptr);
    EXPECT_EQ(UT_CreateGenericSnapshot(id, header), 0) << "offsets past 32 bits";
    EXPECT_STREQ(UT_ErrorMessage(),
                 "CreateSnapshot failed, 4294967288 bytes of sections do not fit 32-bit offsets");
    UT_FreeHeader(header);
    UT_CloseFile(id);
    header = UT_NewHeader(1);
    UT_AddSectionInfo(header, 1, 1, 1, "A", 8, nullptr);
    // The header is valid this time, so the unknown id is the sole reason for the refusal.
    EXPECT_EQ(UT_CreateGenericSnapshot(9, header), 0);
    EXPECT_STREQ(UT_ErrorMessage(), "CreateSnapshot failed, fileid 9 has not been opened");
    UT_FreeHeader(header);
}

// A file that cannot get its room (here a file-size limit stands in for a full disk) fails to be
// created instead of faulting when the copy reaches the missing blocks.
TEST_F(SnapshotWriter, AFileWithoutRoomForItsSectionsFailsCleanly) {
    const std::string path = dir / "full.zvp";
    // A lowered hard limit cannot in general be raised again and applies to the whole process, so
    // it is set in a child.
    zv_test::ChildResult r = zv_test::runInChild([&] {
        // With the signal ignored, going past the limit comes back as an error from the call; by
        // default the signal would end the process.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {1 << 20, 1 << 20};
        CHILD_CHECK(setrlimit(RLIMIT_FSIZE, &limit) == 0);
        // Four MiB of data against a limit of one MiB.
        const Bytes data(4 << 20, 9);
        const int id = UT_LockFile(path.c_str());
        CHILD_CHECK(id != 0);
        CHILD_CHECK(UT_createSnapshot(0, id, data.data(), (uint32_t)data.size(), 0, 0) == 0);
        CHILD_CHECK(std::string(UT_ErrorMessage()) == "Could not write to extend file::File too large");
        // The id stays valid after the failed creation and still has to be closed by the caller.
        CHILD_CHECK(UT_CloseFile(id) == 1);
        return 0;
    });
    zv_test::expectClean(r);
}

TEST_F(SnapshotWriter, KeepingAFileUnderItsOwnNameOnlyMarksIt) {
    const std::string path = dir / "keep.zvp";
    const int id = UT_CreateFile(path.c_str(), "0123456789", 10);
    ASSERT_NE(id, 0) << UT_ErrorMessage();
    EXPECT_EQ(UT_KeepFile(id, path.c_str()), 1);
    // An empty name means the file's own name, so nothing is copied.
    EXPECT_EQ(UT_KeepFile(id, ""), 1);
    // The same file under another name must not be truncated by a copy onto itself.
    EXPECT_EQ(UT_KeepFile(id, (dir.path() + "/./keep.zvp").c_str()), 1);
    EXPECT_EQ(UT_KeepFile(id, (dir / "copy.zvp").c_str()), 1);
    EXPECT_EQ(UT_CloseFile(id), 1);
    // The content is checked after three ways of keeping the file in place and one true copy, none
    // of which may change it.
    EXPECT_EQ(readBytes(path), Bytes({'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}));
    EXPECT_EQ(readBytes(dir / "copy.zvp"), readBytes(path));
    EXPECT_EQ(UT_CreateFile(path.c_str(), "x", 1), 0) << "created exclusively";
}

TEST_F(SnapshotWriter, CreatedFilesHonourTheFileCreationMask) {
    // The mask belongs to the whole process, so it is put back right after the call and before an
    // assertion could leave the test.
    const mode_t old = umask(027);
    const int id = UT_LockFile((dir / "mode.zvp").c_str());
    umask(old);
    ASSERT_NE(id, 0);
    UT_CloseFile(id);
    struct stat st;
    ASSERT_EQ(stat((dir / "mode.zvp").c_str(), &st), 0);
    // The mask 027 takes write permission from the group and everything from others, leaving 0640.
    // The & 0777 drops the file-type bits that stat reports in the same field.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
