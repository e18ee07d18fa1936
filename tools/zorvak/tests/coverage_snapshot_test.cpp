// Reading coverage snapshots into the coverage model: classes, methods, counts per source line and
// source text found under the source folder; and every kind of broken file refused with its own line.
#include "coverage_snapshot.h"

#include <gtest/gtest.h>

#include <functional>

#include "snapshot_builder.h"
#include "zv_test/temp_directory.h"

namespace {

using zvreport::CoverageLine;
using zvreport_test::RecordStream;
using zvreport_test::Section;

// Builds small snapshots record by record, writes them to a temporary folder and loads them back
// into a coverage model. The three record streams stay apart so that a test can replace or cut one
// and leave the others valid. goodStreams gives the valid starting point, sectionsOf wraps the
// streams as file sections, and the fixture's load writes the file and hands it to the loader.
// Records refer to each other by class and method number, so the numbers in the method data and
// line info must match those in the symbols.
struct CoverageStreams {
    RecordStream symbols, methodData, lineInfo;
};

// Shop (lines 3 and 5 to 9) and its nested Cart share Shop.java; Main has no source file.
CoverageStreams goodStreams() {
    CoverageStreams s;
    // A class comes before its methods and a method before its lines, since the loader refuses
    // either pair the other way round.
    s.symbols.snapshotTimes()
        .classRecord(1, "com/example/Shop", "Shop.java", 2)
        .method(10, 1, "<init>", "()V")
        .methodLines(10, 1, 3)
        .method(11, 1, "buy", "(I)V")
        .methodLines(11, 5, 5)
        .classRecord(2, "com/example/Shop$Cart", "Shop.java")
        .method(12, 2, "add", "()V")
        .methodLines(12, 2, 16)
        .classRecord(3, "Main", "")
        .method(13, 3, "main", "([Ljava/lang/String;)V")
        .methodLines(13, 1, 1)
        .end(UT_TAG_SYMBOL_TABLE_END);
    // Method 12 is left out on purpose: it must still load, with zero calls.
    s.methodData.methodCount(10, 1).methodCount(11, 4).methodCount(13, 1).end(UT_TAG_METHOD_DATA_END);
    s.lineInfo.lineCount(10, 0, 1)
        .lineCount(11, 0, 4)
        .lineCount(11, 1, 4)
        .lineCount(11, 2, 0)
        .lineCount(11, 4, 4)
        .lineCount(12, 0, 0)
        .lineCount(12, 1, 0)
        .lineCount(13, 0, 1)
        .end(UT_TAG_LINE_INFO_END);
    return s;
}

std::vector<Section> sectionsOf(const CoverageStreams& s) {
    return {{UT_SECTION_SYMBOL_TABLE, "SymbolTable", s.symbols.bytes()},
            {UT_SECTION_METHOD_DATA, "Method Data", s.methodData.bytes()},
            {UT_SECTION_LINE_INFO, "Line Info", s.lineInfo.bytes()},
            {UT_SECTION_VIEWER_INFO, "Viewer Info", {}}};
}

class CoverageSnapshot : public ::testing::Test {
  protected:
    // A snapshot that can't be written also returns false, which a test expecting a refusal would
    // take for success. ADD_FAILURE makes such a test fail all the same.
    bool load(const std::vector<Section>& sections, std::string* error) {
        // The counter gives each load within a test its own file. It rises before use, so the
        // first file is run1.zvc, the name the title check expects.
        std::string path = dir_ / ("run" + std::to_string(++files_) + ".zvc");
        if (!zvreport_test::writeSnapshot(path, sections, error)) {
            ADD_FAILURE() << "cannot write the snapshot: " << *error;
            return false;
        }
        // The src folder holds something only if the test wrote it there before calling load.
        return zvreport::loadCoverageSnapshot(path, zvreport::SourceFolder(dir_ / "src"), &model_, error);
    }

    zv_test::TempDirectory dir_{"zvc"};
    int files_ = 0;
    zvreport::CoverageModel model_;
};

// Flattens the lines to plain pairs, so that one comparison checks line numbers, hits and order
// together.
std::vector<std::pair<int32_t, uint64_t>> linesOf(const zvreport::CoverageMethod& m) {
    std::vector<std::pair<int32_t, uint64_t>> out;
    for (const CoverageLine& l : m.lines) out.push_back({l.line, l.hits});
    return out;
}

TEST_F(CoverageSnapshot, ReadsClassesMethodsLineCountsAndFoundSources) {
    ASSERT_TRUE(dir_.writeFile("src/com/example/Shop.java", "package com.example;\nclass Shop {}\n"));
    std::string error;
    ASSERT_TRUE(load(sectionsOf(goodStreams()), &error)) << error;
    EXPECT_EQ(model_.title, "run1.zvc");
    EXPECT_EQ(model_.sourceRoot, dir_ / "src");
    // Main has no package in its name, so it goes into a second package with an empty name.
    ASSERT_EQ(model_.packages.size(), 2u);

    const zvreport::CoveragePackage& shop = model_.packages[0];
    EXPECT_EQ(shop.name, "com.example");
    ASSERT_EQ(shop.sourceFiles.size(), 1u) << "Shop and Shop$Cart share one file";
    EXPECT_EQ(shop.sourceFiles[0].name, "Shop.java");
    EXPECT_TRUE(shop.sourceFiles[0].found);
    EXPECT_EQ(shop.sourceFiles[0].text, (std::vector<std::string>{"package com.example;", "class Shop {}"}));
    ASSERT_EQ(shop.classes.size(), 2u);
    EXPECT_EQ(shop.classes[0].name, "com.example.Shop");
    EXPECT_EQ(shop.classes[1].name, "com.example.Shop$Cart");
    // An index into the package's sourceFiles, not a record number. Both classes use entry 0.
    EXPECT_EQ(shop.classes[1].sourceFile, 0);
    ASSERT_EQ(shop.classes[0].methods.size(), 2u);
    const zvreport::CoverageMethod& buy = shop.classes[0].methods[1];
    // The descriptor (I)V is turned into readable parameter types, and the return type is dropped.
    EXPECT_EQ(buy.name, "buy(int)");
    EXPECT_EQ(buy.firstLine, 5);
    EXPECT_EQ(buy.calls, 4u);
    EXPECT_EQ(linesOf(buy), (std::vector<std::pair<int32_t, uint64_t>>{{5, 4}, {6, 4}, {7, 0}, {9, 4}}))
        << "a count's line is the method's first line plus its index";
    const zvreport::CoverageMethod& add = shop.classes[1].methods[0];
    EXPECT_EQ(add.calls, 0u) << "a method without a count never ran";
    EXPECT_EQ(linesOf(add), (std::vector<std::pair<int32_t, uint64_t>>{{16, 0}, {17, 0}}));

    const zvreport::CoveragePackage& none = model_.packages[1];
    EXPECT_EQ(none.name, "");
    ASSERT_EQ(none.classes.size(), 1u);
    // An empty source name in the class record gives -1 and adds no entry to sourceFiles.
    EXPECT_EQ(none.classes[0].sourceFile, -1);
    EXPECT_EQ(none.classes[0].methods.at(0).name, "main(java.lang.String[])");
}

TEST_F(CoverageSnapshot, SourceMissingFromTheFolderIsNotedNotFatal) {
    std::string error;
    ASSERT_TRUE(load(sectionsOf(goodStreams()), &error)) << error;
    // Nothing was written under src, so the entry stays in the list, marked as not found and
    // without text.
    EXPECT_FALSE(model_.packages[0].sourceFiles[0].found);
    EXPECT_TRUE(model_.packages[0].sourceFiles[0].text.empty());
}

// One way to spoil a snapshot: change edits a fresh set of good streams in place, and what names
// the case when a check fails.
struct Breakage {
    const char* what;
    std::function<void(CoverageStreams&)> change;
    const char* error;  // the whole line, or its start when it ends in "..."
};

TEST_F(CoverageSnapshot, BrokenFilesAreRefusedEachWithItsOwnLine) {
    // Each case touches a single stream. Several replacements also lack an end record, but the
    // fault inside the records is met first and is the one reported. In the truncated class case
    // the cut at byte 30 falls inside the record that starts at byte 13.
    const Breakage kCases[] = {
        {"truncated class record", [](CoverageStreams& s) { s.symbols.truncate(30); },
         "SymbolTable: Record 26 (class) at offset 13 runs past the end of its section (30 bytes)"},
        {"unknown tag",
         [](CoverageStreams& s) {
             // 0xEE is 238, the number in the expected line.
             s.symbols = RecordStream().raw({0xEE, 1, 2});
         },
         "SymbolTable: Unknown record tag 238 at offset 0"},
        {"duplicate class",
         [](CoverageStreams& s) {
             // The names differ but the number is the same, so it is the number that must be
             // unique. The other streams now count methods that are gone, yet the symbol table's
             // error is the one reported.
             s.symbols = RecordStream().classRecord(1, "A", "").classRecord(1, "B", "");
         },
         "SymbolTable: class 1 appears twice"},
        {"method of a missing class",
         [](CoverageStreams& s) { s.symbols = RecordStream().method(20, 9, "m", "()V"); },
         "SymbolTable: method 20 belongs to class 9, which is not there"},
        {"lines before their method",
         [](CoverageStreams& s) { s.symbols = RecordStream().methodLines(20, 1, 1); },
         "SymbolTable: lines for method 20, which has no method record before them"},
        {"count record among the symbols",
         [](CoverageStreams& s) { s.symbols = RecordStream().snapshotTimes().methodCount(10, 1); },
         "SymbolTable: a method-count record (tag 51) does not belong here"},
        {"line count in the method data",
         [](CoverageStreams& s) { s.methodData = RecordStream().lineCount(10, 0, 1); },
         "Method Data: a record with tag 30 does not belong here"},
        {"negative method count",
         [](CoverageStreams& s) { s.methodData = RecordStream().methodCount(10, -1); },
         "Method Data: method 10 has a count of -1"},
        {"count for a method nobody named",
         [](CoverageStreams& s) { s.lineInfo = RecordStream().lineCount(99, 0, 1); },
         "Line Info: counts for method 99, which the symbol table does not name"},
        {"line index past the method",
         [](CoverageStreams& s) { s.lineInfo = RecordStream().lineCount(10, 1, 1); },
         "Line Info: method 10 has a count for line index 1, outside its 1 lines"},
        {"truncated line count",
         [](CoverageStreams& s) { s.lineInfo = RecordStream().lineCount(10, 0, 1).truncate(4); },
         "Line Info: Record 30 (line-count) at offset 0 runs past the end of its section (4 bytes)"},
        {"symbol table without its end",
         [](CoverageStreams& s) {
             // Both records are whole and in order, which leaves the absent end record as the only
             // thing to refuse.
             s.symbols = RecordStream().classRecord(1, "A", "").method(10, 1, "m", "()V");
         },
         "SymbolTable: the section stops before its end record (cut short)"},
        {"method data without its end",
         [](CoverageStreams& s) { s.methodData = RecordStream().methodCount(10, 1); },
         "Method Data: the section stops before its end record (cut short)"},
        {"line info without its end",
         [](CoverageStreams& s) { s.lineInfo = RecordStream().lineCount(10, 0, 1); },
         "Line Info: the section stops before its end record (cut short)"},
        {"method before its class",
         [](CoverageStreams& s) {
             // Class 1 does follow, and the end record is there, so only the order is wrong: the
             // class must be known when its method is read.
             s.symbols = RecordStream()
                             .method(10, 1, "m", "()V")
                             .classRecord(1, "A", "")
                             .end(UT_TAG_SYMBOL_TABLE_END);
         },
         "SymbolTable: method 10 belongs to class 1, which is not there"},
    };
    for (const Breakage& c : kCases) {
        // Built anew for every case, so one change can't carry over into the next.
        CoverageStreams streams = goodStreams();
        c.change(streams);
        std::string error;
        EXPECT_FALSE(load(sectionsOf(streams), &error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST_F(CoverageSnapshot, CountsGivenTwiceAddUp) {
    CoverageStreams streams = goodStreams();
    // Both records name method 10, and 1 + 2 gives the 3 calls expected below. Method 11 now has
    // no count, which is allowed.
    streams.methodData = RecordStream().methodCount(10, 1).methodCount(10, 2).end(UT_TAG_METHOD_DATA_END);
    streams.lineInfo = RecordStream().lineCount(10, 0, 1).lineCount(10, 0, 5).end(UT_TAG_LINE_INFO_END);
    std::string error;
    ASSERT_TRUE(load(sectionsOf(streams), &error)) << error;
    const zvreport::CoverageMethod& init = model_.packages.at(0).classes.at(0).methods.at(0);
    EXPECT_EQ(init.calls, 3u);
    EXPECT_EQ(linesOf(init), (std::vector<std::pair<int32_t, uint64_t>>{{3, 6}}))
        << "a line given twice counts the sum of its hits";
}

TEST_F(CoverageSnapshot, FilesThatAreNotCoverageSnapshotsAreRefused) {
    std::string error;
    CoverageStreams streams = goodStreams();
    // The two sections given are valid, so the refusal can only come from what is absent.
    EXPECT_FALSE(load({{UT_SECTION_SYMBOL_TABLE, "SymbolTable", streams.symbols.bytes()},
                       {UT_SECTION_LINE_INFO, "Line Info", streams.lineInfo.bytes()}},
                      &error));
    EXPECT_EQ(error, "no Method Data section");

    // This calls the loader directly, because load would first write a well-formed file of its
    // own.
    ASSERT_TRUE(dir_.writeFile("text.zvc", "this is not a snapshot at all, only some text"));
    EXPECT_FALSE(
        zvreport::loadCoverageSnapshot(dir_ / "text.zvc", zvreport::SourceFolder(""), &model_, &error));
    EXPECT_EQ(error, "Invalid snapshot file");
    EXPECT_FALSE(
        zvreport::loadCoverageSnapshot(dir_ / "missing.zvc", zvreport::SourceFolder(""), &model_, &error));
    // Only part of the message is compared, so the rest of its wording is left open.
    EXPECT_NE(error.find("Could not open file"), std::string::npos) << error;
}

}  // namespace
