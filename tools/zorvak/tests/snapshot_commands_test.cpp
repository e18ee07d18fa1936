// zorvak info and zorvak records, run as programs on snapshot files made by libzvutil's writers and,
// for the other byte order, byte by byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "snapshot_bytes.h"
#include "ut_records.h"
#include "ut_snapshot.h"
#include "zv_test/process_run.h"
#include "zv_test/temp_directory.h"

namespace {

// Runs the info and records subcommands as child processes and compares their output with exact
// text. streams() lays out three record streams in one buffer, standardSnapshot() has the library
// turn them into a file, and snapshotBytes() supplies files the library would not write on this
// machine, such as big-endian or cut ones. Offsets and sizes in the expected text follow from the
// encoded bytes, so any change to a name or number in streams() moves them.
zv_test::ProcessResult zorvak(std::vector<std::string> arguments) {
    zv_test::ProcessRequest request;
    request.argv = {ZORVAK_TOOL};
    request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());
    request.timeoutMs = 20000;
    return zv_test::runProcess(request);
}

// The three record streams of a coverage-style snapshot, back to back, with their sizes.
Bytes streams(uint32_t* symbols, uint32_t* methodData, uint32_t* lines) {
    // Scratch space for the writers, which do not check its end. The streams take 106 bytes in
    // all, and the final resize cuts the buffer to that.
    Bytes out(1024);
    unsigned char* start = out.data();
    unsigned char* p = start;
    *p++ = UT_TAG_SNAPSHOT_TIMES;
    // The clear time is passed as 0 and the records test expects it back as 10, the start time.
    // 3000000000 does not fit in a signed 32-bit integer, so it shows that the times are kept in
    // 64 bits.
    UT_SnapWriteTimes(&p, 10, 0, 3000000000LL);
    *p++ = UT_TAG_CLASS;
    UT_SnapWriteClass(&p, 1, 77, "demo/Main", "Main.java", 1);
    *p++ = UT_TAG_METHOD;
    UT_SnapWriteMethod(&p, 5, 1, "main", "([Ljava/lang/String;)V");
    *p++ = UT_TAG_METHOD_LINES;
    UT_SnapWriteMethodLines(&p, 5, 3, 12);
    *p++ = UT_TAG_SYMBOL_TABLE_END;
    *symbols = (uint32_t)(p - start);
    unsigned char* second = p;
    *p++ = UT_TAG_METHOD_COUNT;
    p += UT_WriteJInt(p, 5);
    // Integers are written in a variable length: 5 takes two bytes and 70000 takes four. With its
    // tag the record is 7 bytes long, so the end tag stands at offset 7.
    p += UT_WriteJInt(p, 70000);
    *p++ = UT_TAG_METHOD_DATA_END;
    *methodData = (uint32_t)(p - second);
    unsigned char* third = p;
    *p++ = UT_TAG_LINE_COUNT;
    p += UT_WriteJInt(p, 5);
    p += UT_WriteJShort(p, 2);
    p += UT_WriteJInt(p, 1);
    *p++ = UT_TAG_LINE_INFO_END;
    *lines = (uint32_t)(p - third);
    out.resize((size_t)(p - start));
    return out;
}

std::string standardSnapshot(const zv_test::TempDirectory& dir) {
    uint32_t symbols, methodData, lines;
    const Bytes data = streams(&symbols, &methodData, &lines);
    const std::string path = dir / "run.zvc";
    const int id = UT_LockFile(path.c_str());
    // The library gets one buffer and three sizes and finds each stream by adding them up, so the
    // streams must be contiguous and in this order. It returns the file id on success.
    EXPECT_EQ(UT_createSnapshot(UT_SNAPSHOT_COVERAGE, id, data.data(), symbols, methodData, lines), id);
    UT_CloseFile(id);
    return path;
}

TEST(ZorvakInfo, PrintsTheHeaderAndEverySection) {
    zv_test::TempDirectory dir("zorvak");
    const std::string path = standardSnapshot(dir);
    const zv_test::ProcessResult r = zorvak({"info", path});
    ASSERT_TRUE(r.exited && r.status == 0) << r.describe();
    // The size of 106 is the sum of the section sizes, 91 + 8 + 7 + 0. Offsets are rounded up to a
    // multiple of eight: 208 + 91 = 299 becomes 304, and 312 + 7 = 319 becomes 320. The library
    // adds the empty Viewer Info section itself.
    EXPECT_EQ(r.out,
              "file " + path + ": " + std::to_string(readBytes(path).size()) +
                  " bytes\n"
                  "header: little-endian, magic 0xcabe6dfe, identifier 2, time 0, size 106, sections 4, "
                  "reserved 4\n"
                  "section 0: type 1, name \"SymbolTable\", little-endian, version 1, offset 208, size 91\n"
                  "section 1: type 15, name \"Method Data\", little-endian, version 1, offset 304, size 8\n"
                  "section 2: type 2, name \"Line Info\", little-endian, version 1, offset 312, size 7\n"
                  "section 3: type 4, name \"Viewer Info\", little-endian, version 1, offset 320, size 0\n");
}

TEST(ZorvakInfo, AForeignFileIsShownInItsOwnOrderAndLeftUnchanged) {
    zv_test::TempDirectory dir("zorvak");
    // The header and the first section are big-endian and the second section is little-endian, so
    // the output must take the order from each section and not from the header alone.
    const Bytes bytes =
        snapshotBytes(true, {{true, 3, "CCT Node", Bytes(8, 1)}, {false, 4, "Viewer Info", {}}});
    writeBytes(dir / "be.zvp", bytes);
    const zv_test::ProcessResult r = zorvak({"info", dir / "be.zvp"});
    ASSERT_TRUE(r.exited && r.status == 0) << r.describe();
    EXPECT_NE(
        r.out.find(
            "header: big-endian, magic 0xcabe6dfe, identifier 2, time 0, size 8, sections 2, reserved 2\n"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("section 0: type 3, name \"CCT Node\", big-endian, version 1, offset 136, size 8\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(
        r.out.find("section 1: type 4, name \"Viewer Info\", little-endian, version 1, offset 144, size 0\n"),
        std::string::npos)
        << r.out;
    // Reading must swap bytes in a copy, if at all; a conversion in place would change these
    // bytes.
    EXPECT_EQ(readBytes(dir / "be.zvp"), bytes) << "looking does not convert the file";
}

TEST(ZorvakRecords, PrintsOneLinePerRecordWithItsFields) {
    zv_test::TempDirectory dir("zorvak");
    const zv_test::ProcessResult r = zorvak({"records", standardSnapshot(dir)});
    ASSERT_TRUE(r.exited && r.status == 0) << r.describe();
    // Each line gives the offset within its section, the tag number and the decoded fields. The
    // method record at 49 takes 1 for the tag, 2 + 2 for the ids, 2 + 4 for the name and 2 + 22
    // for the signature, 35 in all, so the next one starts at 84.
    EXPECT_EQ(
        r.out,
        "section 0: type 1, name \"SymbolTable\", 91 bytes\n"
        "  @0 55 times vmStartTime=10 clearTime=10 currentTime=3000000000\n"
        "  @17 26 class class_id=1 class_key=77 class_name=\"demo/Main\" second_class_text=\"Main.java\" "
        "class_extra=0 methods=1\n"
        "  @49 17 method method_id=5 class_id=1 name=\"main\" signature=\"([Ljava/lang/String;)V\"\n"
        "  @84 29 method-lines method_id=5 lines=3 first_line=12\n"
        "  @90 44 symbol-table-end\n"
        "section 1: type 15, name \"Method Data\", 8 bytes\n"
        "  @0 51 method-count method_id=5 count=70000\n"
        "  @7 52 method-data-end\n"
        "section 2: type 2, name \"Line Info\", 7 bytes\n"
        "  @0 30 line-count method_id=5 line_index=2 count=1\n"
        "  @6 45 line-info-end\n");
    EXPECT_EQ(r.err, "");
}

TEST(ZorvakRecords, ARecordCutOffEndsItsSectionWithAMessageAndFails) {
    zv_test::TempDirectory dir("zorvak");
    // The first record is whole and ends after five bytes. The second, at offset 5, announces a
    // name of nine bytes, but only 'a' follows before the stream ends at 13.
    Bytes stream = {UT_TAG_METHOD_COUNT, 5, 0, 1, 0, UT_TAG_METHOD, 1, 0, 1, 0, 9, 0, 'a'};
    writeBytes(dir / "cut.zvc", snapshotBytes(false, {{false, 15, "Method Data", stream}}));
    const zv_test::ProcessResult r = zorvak({"records", dir / "cut.zvc"});
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 1);
    // Records before the damage are still printed, while the complaint goes to standard error, so
    // the two streams are compared apart.
    EXPECT_EQ(r.out,
              "section 0: type 15, name \"Method Data\", 13 bytes\n"
              "  @0 51 method-count method_id=5 count=1\n");
    EXPECT_EQ(
        r.err,
        "zorvak: " + (dir / "cut.zvc") +
            ": section 0: Record 17 (method) at offset 5 runs past the end of its section (13 bytes)\n");
}

// A file that cannot be read gives status 1 and a wrong command line gives status 2, so a script
// can tell them apart.
TEST(ZorvakCommands, ErrorsAreOneLineWithAFailingStatus) {
    zv_test::TempDirectory dir("zorvak");
    zv_test::ProcessResult r = zorvak({"info", dir / "none.zvp"});
    EXPECT_TRUE(r.exited && r.status == 1) << r.describe();
    EXPECT_EQ(r.err, "zorvak: " + (dir / "none.zvp") + ": Could not open file::No such file or directory\n");
    // Ten bytes are too few for the header, so the length must be checked before any field is
    // read.
    writeBytes(dir / "short.zvp", Bytes(10, 0));
    r = zorvak({"records", dir / "short.zvp"});
    EXPECT_TRUE(r.exited && r.status == 1) << r.describe();
    EXPECT_EQ(r.err, "zorvak: " + (dir / "short.zvp") +
                         ": Invalid snapshot file: 10 bytes cannot hold its 24-byte header\n");
    r = zorvak({});
    EXPECT_TRUE(r.exited && r.status == 2) << r.describe();
    EXPECT_NE(r.err.find("usage: zorvak COMMAND"), std::string::npos);
    r = zorvak({"info"});
    EXPECT_TRUE(r.exited && r.status == 2);
    EXPECT_EQ(r.err, "usage: zorvak info FILE\n");
    r = zorvak({"nonsense", "x"});
    EXPECT_TRUE(r.exited && r.status == 2);
    // A prefix test: the first line is fixed, and more text may follow it.
    EXPECT_EQ(r.err.rfind("zorvak: unknown command 'nonsense'\n", 0), 0u);
}

}  // namespace
