// The coverage merge: counts added by the -999 rules, methods and classes united by name, lines
// lengthened, renumbering, output names that never overwrite, and inputs that are missing or broken.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "coverage_files.h"
#include "merge_method.h"
#include "merged_snapshot.h"
#include "ut_error.h"
#include "zv_test/temp_directory.h"
#include "zv_test/text_file.h"
#include "zvnative.h"

using zvtest::CoverageClass;
using zvtest::CoverageInput;
using zvtest::CoverageMethod;
using zvtest::readCoverage;
using zvtest::writeCoverageFile;

namespace {

// Runs MergeSnapshots on small files in a temporary directory and reads the result back with
// readCoverage, so that names, counts and lines are compared rather than bytes. sample supplies
// the usual input of two classes and four methods, and mergeAll turns the outcome into one string,
// either the output path or an error text. One test leaves files aside and folds Merge_Method
// objects directly, to see the -999 markers that show in a merged file only as absent lines.
bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Returns the path that was really written, which can differ from output, or "null: " followed by
// the library's error message. Success and failure can thus be checked with one string comparison.
// What the merge prints to stderr is captured and dropped.
std::string mergeAll(const std::vector<std::string>& inputs, const std::string& output) {
    std::vector<const char*> paths;
    for (const std::string& p : inputs) paths.push_back(p.c_str());
    testing::internal::CaptureStderr();
    const char* result = MergeSnapshots(paths.data(), int(paths.size()), output.c_str());
    testing::internal::GetCapturedStderr();
    return result != nullptr ? std::string(result) : std::string("null: ") + UT_ErrorMessage();
}

CoverageInput sample() {
    CoverageInput in;
    // The values are name, signature, number of lines, first line, call count and line counts.
    // Index 2 is left out, so it has no data, while index 3 has data with a count of 0; a merge
    // must keep the two apart.
    CoverageMethod run{"run", "()V", 4, 10, 5, {{0, 5}, {1, 2}, {3, 0}}};
    // Index 0 has no data here, and "never" below has lines but no count record at all.
    CoverageMethod stop{"stop", "(I)V", 2, 30, 1, {{1, 1}}};
    CoverageMethod never{"never", "()V", 3, 40, -1, {}};
    in.classes.push_back(CoverageClass{"a/Worker", {run, stop, never}});
    in.classes.push_back(
        CoverageClass{"a/Main", {CoverageMethod{"main", "([Ljava/lang/String;)V", 1, 3, 1, {{0, 1}}}}});
    return in;
}

TEST(CoverageMerge, ASnapshotMergedWithItselfDoublesEveryCount) {
    zv_test::TempDirectory dir("merge");
    ASSERT_TRUE(writeCoverageFile(dir / "a.zvc", sample()));
    std::string out = mergeAll({dir / "a.zvc", dir / "a.zvc"}, dir / "both.zvc");
    ASSERT_EQ(out, dir / "both.zvc");
    zvtest::CoverageSummary merged = readCoverage(out);
    ASSERT_TRUE(merged.ok);
    const zvtest::MethodSummary& run = merged.methods["a/Worker.run()V"];
    EXPECT_EQ(run.count, 10);
    EXPECT_EQ(run.lines, 4);
    EXPECT_EQ(run.firstLine, 10);
    EXPECT_EQ(run.lineCounts, (std::map<int, int>{{0, 10}, {1, 4}, {3, 0}}))
        << "line 2 had no data and has none";
    EXPECT_EQ(merged.methods["a/Worker.stop(I)V"].lineCounts, (std::map<int, int>{{1, 2}}));
    EXPECT_EQ(merged.methods["a/Worker.never()V"].count, -1) << "a count of 0 is not written";
    EXPECT_EQ(merged.methods["a/Main.main([Ljava/lang/String;)V"].count, 2);
    EXPECT_EQ(merged.methods.size(), 4u);
    EXPECT_EQ(merged.classes.size(), 2u) << "classes united by name";
    EXPECT_EQ(merged.runInfos, 2);
    EXPECT_EQ(merged.times, 3) << "each input's and the merge's own";
}

TEST(CoverageMerge, MethodsOfOneInputOnlyAndLongerLineTables) {
    zv_test::TempDirectory dir("merge");
    CoverageInput first = sample(), second;
    second.methodIdBase = 500;  // the second writer numbered its methods otherwise
    // "run" is second here and gets id 501, while in the first file it has id 1. Only matching by
    // class, name and signature can bring the two together.
    second.classes.push_back(
        CoverageClass{"a/Worker",
                      {CoverageMethod{"extra", "()I", 2, 50, 7, {{0, 7}}},
                       CoverageMethod{"run", "()V", 6, 10, 1, {{2, 7}, {4, 9}, {5, 1}}}}});
    second.classes.push_back(CoverageClass{"b/Other", {CoverageMethod{"go", "()V", 1, 1, 3, {{0, 3}}}}});
    ASSERT_TRUE(writeCoverageFile(dir / "one.zvc", first));
    ASSERT_TRUE(writeCoverageFile(dir / "two.zvc", second));
    std::string out = mergeAll({dir / "one.zvc", dir / "two.zvc"}, dir / "m.zvc");
    zvtest::CoverageSummary merged = readCoverage(out);
    ASSERT_TRUE(merged.ok) << out;
    const zvtest::MethodSummary& run = merged.methods["a/Worker.run()V"];
    EXPECT_EQ(run.lines, 6) << "4 lines lengthened to 6";
    EXPECT_EQ(run.count, 6);
    EXPECT_EQ(run.lineCounts, (std::map<int, int>{{0, 5}, {1, 2}, {2, 7}, {3, 0}, {4, 9}, {5, 1}}))
        << "no data before takes the incoming count as it is; the two new lines come from the second input";
    EXPECT_EQ(merged.methods["a/Worker.extra()I"].count, 7) << "a method only the second input has";
    EXPECT_EQ(merged.methods["a/Worker.extra()I"].lineCounts, (std::map<int, int>{{0, 7}}));
    EXPECT_EQ(merged.methods["b/Other.go()V"].count, 3) << "a class only the second input has";
    EXPECT_EQ(merged.classes.size(), 3u);
}

TEST(CoverageMerge, ClassesAndMethodsAreRenumberedInHashOrder) {
    zv_test::TempDirectory dir("merge");
    CoverageInput in = sample();
    in.methodIdBase = 9000;
    // A second class named "a/Worker" within the same input. Its method has another name, so the
    // summary's keys stay distinct and five methods are expected, read with ids 9000 to 9004.
    in.classes.push_back(CoverageClass{"a/Worker", {CoverageMethod{"twin", "()V", 0, 0, 2, {}}}});
    ASSERT_TRUE(writeCoverageFile(dir / "a.zvc", in));
    zvtest::CoverageSummary merged = readCoverage(mergeAll({dir / "a.zvc"}, dir / "r.zvc"));
    ASSERT_TRUE(merged.ok);
    EXPECT_EQ(merged.classOrder.size(), 3u) << "two classes of one name in the first input stay two";
    std::vector<int> ids;
    for (auto& [key, m] : merged.methods) {
        ids.push_back(m.id);
        // Class names here separate packages with slashes, so the first dot in the key marks the
        // end of the class name. This shows that class ids were renumbered in step with the
        // methods that refer to them.
        EXPECT_EQ(merged.classes[m.classId], key.substr(0, key.find('.'))) << key;
    }
    // The map yields methods in the order of their keys and not of their ids, so the ids are
    // sorted before they are compared.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5})) << "methods renumbered from 1";
    // Classes come bucket by bucket, each chain newest first.
    const std::vector<std::string> inserted = {"a/Worker", "a/Main", "a/Worker"};
    std::vector<std::string> expectedOrder;
    // Rebuilds the expected order from the bucket function itself, so the test does not depend on
    // which bucket a name falls into. Walking inserted backwards puts the newest class of a bucket
    // first.
    for (unsigned b = 0; b < MergedSnapshot::kBuckets; ++b) {
        for (auto it = inserted.rbegin(); it != inserted.rend(); ++it) {
            if (MergedSnapshot::bucketOf(it->c_str()) == b) expectedOrder.push_back(*it);
        }
    }
    EXPECT_EQ(merged.classOrder, expectedOrder);
    EXPECT_EQ(merged.classes.begin()->first, 1) << "class ids from 1";
    // With the names in different buckets, the two "a/Worker" classes must come out next to each
    // other although "a/Main" was inserted between them. In a shared bucket the order would be the
    // same as the insertion order and would prove little.
    EXPECT_NE(MergedSnapshot::bucketOf("a/Worker"), MergedSnapshot::bucketOf("a/Main"));
}

TEST(CoverageMerge, TheMinus999RulesOfFoldingAMethod) {
    auto method = [](std::vector<int64_t> counts) {
        Merge_Method* m = new Merge_Method();
        m->name = strdup("m");
        m->signature = strdup("()V");
        // The number of lines is set before ensureLineCounts is called, and the table is then
        // replaced by one of the same length, so the two agree.
        m->numberOfLines = int16_t(counts.size());
        m->ensureLineCounts();
        m->lineCounts = counts;
        m->count = 1;
        return m;
    };
    Merge_Class c;
    c.add(method({kNoLineData, 3, 4, kNoLineData}));
    // Name and signature equal those of the method already added, which is what makes merge fold
    // the counts into it. The third line is the ordinary case, 4 and 1 giving 5.
    std::unique_ptr<Merge_Method> incoming(method({7, -5, 1, kNoLineData}));
    c.merge(*incoming);
    const Merge_Method& found = *static_cast<Merge_Method*>(c.methods[0]);
    EXPECT_EQ(found.lineCounts, (std::vector<int64_t>{7, 3, 5, kNoLineData}))
        << "-999 then 7 gives 7; 3 then -5 gives 3; no data on both sides stays -999";
    EXPECT_EQ(found.count, 2);
}

TEST(CoverageMerge, OutputNamesNeverOverwriteAndInputsGainTheirExtension) {
    zv_test::TempDirectory dir("merge");
    ASSERT_TRUE(writeCoverageFile(dir / "a.zvc", sample()));
    dir.makeDirectories("x");
    // The text is not a snapshot, so any write to this file would show up in the comparison below.
    ASSERT_TRUE(dir.writeFile("x/y.zvc", "keep me"));
    // The checks build on each other and must keep their order: y.zvc is taken, so this merge
    // creates y_1.zvc, and the next one, finding both taken, moves on to y_2.zvc.
    EXPECT_EQ(mergeAll({dir / "a"}, dir / "x/y.zvc"), dir / "x/y_1.zvc") << "a.zvc found from \"a\"";
    EXPECT_EQ(zv_test::readText(dir / "x/y.zvc"), "keep me");
    EXPECT_EQ(mergeAll({dir / "a.zvc"}, dir / "x/y"), dir / "x/y_2.zvc") << ".zvc is added";
    EXPECT_EQ(mergeAll({dir / "a.zvc"}, dir / "x/z"), dir / "x/z.zvc");
    EXPECT_TRUE(readCoverage(dir / "x/y_2.zvc").ok);
}

TEST(CoverageMerge, AnInputThatIsMissingOrNoSnapshotWritesNothing) {
    zv_test::TempDirectory dir("merge");
    ASSERT_TRUE(writeCoverageFile(dir / "a.zvc", sample()));
    // The valid input comes first, so the merge has to fail on the second one without leaving a
    // partial output behind.
    EXPECT_EQ(mergeAll({dir / "a.zvc", dir / "gone.zvc"}, dir / "out.zvc"),
              "null: " + dir / "gone.zvc" + ": file not found");
    ASSERT_TRUE(dir.writeFile("text.zvc", "not a snapshot at all, just some text"));
    EXPECT_EQ(mergeAll({dir / "a.zvc", dir / "text.zvc"}, dir / "out.zvc"), "null: Invalid snapshot file");
    // A container without the method data stream.
    int fileid = UT_LockFile((dir / "partial.zvc").c_str());
    // A header with room for one section, which holds the symbol table alone; the container is
    // well formed but has no method data to read.
    UT_MemoryHeader* header = UT_NewHeader(1);
    zvtest::CoverageStreams s = zvtest::coverageStreams(sample());
    UT_AddSectionInfo(header, 0, UT_SECTION_SYMBOL_TABLE, 1, "SymbolTable", uint32_t(s.symbols.size()),
                      s.symbols.data());
    UT_CreateGenericSnapshot(fileid, header);
    UT_FreeHeader(header);
    UT_CloseFile(fileid);
    EXPECT_EQ(mergeAll({dir / "partial.zvc"}, dir / "out.zvc"), "null: File size for type 15 is -1");
    // The three failed merges above all named this output, so one check covers them.
    EXPECT_FALSE(exists(dir / "out.zvc"));
    EXPECT_EQ(mergeAll({}, dir / "out.zvc"), "null: No snapshots to merge");
}

TEST(CoverageMerge, BrokenRecordsEndTheirStreamAndTheRestIsRead) {
    zv_test::TempDirectory dir("merge");
    zvtest::CoverageStreams s = zvtest::coverageStreams(sample());
    // The line information: a record for line 9 of a 4-line method, then one cut short at the end.
    std::vector<uint8_t> lines;
    // With the default base of 1, method 1 is "run", which has 4 lines, so index 9 lies outside
    // its table. The bad record stands first to show that the good ones after it still count.
    zvtest::putRecord(lines, UT_TAG_LINE_COUNT, [](unsigned char** p) {
        *p += UT_WriteJInt(*p, 1);
        *p += UT_WriteJShort(*p, 9);
        *p += UT_WriteJInt(*p, 50);
    });
    // The end tag is a single byte, so stopping one short removes exactly that and leaves the cut
    // record below as the last thing in the stream.
    lines.insert(lines.end(), s.lineInfo.begin(), s.lineInfo.end() - 1);  // all but the end tag
    lines.push_back(UT_TAG_LINE_COUNT);
    lines.push_back(0x01);  // a method id whose second byte is missing
    s.lineInfo = lines;
    // 0xEE is the 238 that the expected message names. Being the first byte, it keeps every method
    // count from being read.
    s.methodData.insert(s.methodData.begin(), 0xEE);  // a tag no stream has: the method data ends at once
    ASSERT_TRUE(writeCoverageFile(dir / "a.zvc", s));
    std::string input = dir / "a.zvc", output = dir / "out.zvc";
    const char* paths[] = {input.c_str()};
    // MergeSnapshots is called directly here because mergeAll drops the stderr text that this test
    // needs.
    testing::internal::CaptureStderr();
    const char* result = MergeSnapshots(paths, 1, output.c_str());
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(result, nullptr) << UT_ErrorMessage();
    EXPECT_NE(err.find("ERROR in Snapshot, read in bad byte 238"), std::string::npos) << err;
    EXPECT_NE(err.find("runs past the end"), std::string::npos) << err;
    zvtest::CoverageSummary merged = readCoverage(result);
    EXPECT_EQ(merged.methods["a/Worker.run()V"].lineCounts, (std::map<int, int>{{0, 5}, {1, 2}, {3, 0}}))
        << "the out-of-range line is skipped, the records after it are read";
    // No count was read, and since a count of 0 is not written, the summary keeps its default of
    // -1.
    EXPECT_EQ(merged.methods["a/Worker.run()V"].count, -1) << "the method data ended before its count";
}

}  // namespace
