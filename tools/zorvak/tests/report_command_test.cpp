// zorvak report run as a program: each kind of snapshot becomes its report, and a file that cannot
// be read gives exactly one line on standard error, a failing status and nothing written, not even
// over an older report.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "cct_section.h"
#include "heap_sections.h"
#include "snapshot_builder.h"
#include "zv_test/process_run.h"
#include "zv_test/temp_directory.h"
#include "zv_test/text_file.h"

namespace {

using zvreport_test::CctSection;
using zvreport_test::HeapSections;
using zvreport_test::RecordStream;
using zvreport_test::Section;

// Writes small hand-made snapshots into a temporary folder and runs the real tool on them as a
// child process, so exit status, both output streams and the files on disk are checked together.
// The builder functions return section lists, the fixture turns a list into a file, and this
// helper runs the report subcommand on it with a limit of 30000 ms. The tests then search the
// published pages or compare folder listings. Ids must agree between a symbol stream and the
// streams that refer to it, because the expected names are reached through them.
zv_test::ProcessResult zorvak(std::vector<std::string> arguments) {
    zv_test::ProcessRequest request;
    request.argv = {ZORVAK_TOOL, "report"};
    request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());
    request.timeoutMs = 30000;
    return zv_test::runProcess(request);
}

// A folder that cannot be opened gives an empty set, the same as an empty folder, because the loop
// condition tests d before reading. The names come out sorted, so a comparison does not depend on
// directory order.
std::set<std::string> entries(const std::string& dir) {
    std::set<std::string> names;
    DIR* d = opendir(dir.c_str());
    for (dirent* e; d != nullptr && (e = readdir(d)) != nullptr;) {
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    }
    if (d != nullptr) closedir(d);
    return names;
}

// Method 100 belongs to the pseudo class "<thread>" and stands for a thread, which is why the page
// is expected to show plain "main" and not a class-qualified name. The last method record starts
// at offset 89 and the whole stream is 107 bytes; the truncation test quotes such offsets, so
// changing a name here changes its expected message.
RecordStream profileSymbols() {
    RecordStream s;
    s.classRecord(1, "<thread>", "").method(100, 1, "main", "()");
    s.classRecord(2, "com/example/App", "App.java").method(10, 2, "run", "()V").method(11, 2, "work", "(I)V");
    return s.end(UT_TAG_SYMBOL_TABLE_END);
}

// The default argument gives a sound profile; a test passes a damaged symbol stream to break that
// section alone while the others stay valid.
std::vector<Section> profile(const RecordStream& symbols = profileSymbols()) {
    CctSection cct;
    // add() returns the new node's number, which the next call passes as the parent, so the tree
    // is main, then run, then work. The second argument is a method id from profileSymbols().
    uint32_t main = cct.add(1, 100, 0);
    uint32_t run = cct.add(main, 10, 100);
    cct.add(run, 11, 300, 4);
    return {{UT_SECTION_SYMBOL_TABLE, "SymbolTable", symbols.bytes()},
            {UT_SECTION_CCT_NODE, "CCT Node", cct.bytes(), static_cast<uint32_t>(UT_GetEndian())},
            {UT_SECTION_LINE_INFO, "Line Info", {UT_TAG_LINE_INFO_END}},
            {UT_SECTION_VIEWER_INFO, "Viewer Info", {}}};
}

std::vector<Section> coverage() {
    RecordStream symbols, methodData, lineInfo;
    symbols.classRecord(1, "com/example/Shop", "Shop.java")
        .method(10, 1, "buy", "(I)V")
        .methodLines(10, 2, 2);
    symbols.end(UT_TAG_SYMBOL_TABLE_END);
    methodData.methodCount(10, 3).end(UT_TAG_METHOD_DATA_END);
    lineInfo.lineCount(10, 0, 3).lineCount(10, 1, 0).end(UT_TAG_LINE_INFO_END);
    return {{UT_SECTION_SYMBOL_TABLE, "SymbolTable", symbols.bytes()},
            {UT_SECTION_METHOD_DATA, "Method Data", methodData.bytes()},
            {UT_SECTION_LINE_INFO, "Line Info", lineInfo.bytes()}};
}

// badReference becomes the second entry of the first object's reference list. The default 0 is
// accepted by the reader, while 40 is beyond the three entries made here and must be refused.
std::vector<Section> heap(uint32_t badReference = 0) {
    HeapSections h;
    h.root(7, 2);
    h.object(1, 5, 48, {3, badReference});
    h.object(1, 6, 24, {});
    std::vector<Section> sections = h.build();
    RecordStream classes;
    classes.classRecord(5, "java/util/HashMap", "")
        .classRecord(6, "java/lang/String", "")
        .end(UT_TAG_SYMBOL_TABLE_END);
    // The objects name their classes by the ids 5 and 6, which this table resolves. It is put in
    // front of the sections that HeapSections built.
    sections.insert(sections.begin(), {UT_SECTION_SYMBOL_TABLE, "SymbolTable", classes.bytes()});
    return sections;
}

class ReportCommand : public ::testing::Test {
  protected:
    // Uses EXPECT and not ASSERT because a fatal assertion can only be used in a function
    // returning void. The file must not exist yet, so each name can be used once per test.
    std::string snapshot(const std::string& name, const std::vector<Section>& sections) {
        std::string path = dir_ / name, error;
        EXPECT_TRUE(zvreport_test::writeSnapshot(path, sections, &error)) << error;
        return path;
    }
    zv_test::TempDirectory dir_{"report"};
};

TEST_F(ReportCommand, ProfileBecomesAFlameGraphPage) {
    std::string input = snapshot("run.zvp", profile()), output = dir_ / "run.html";
    zv_test::ProcessResult run = zorvak({input, "-o", output});
    ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
    EXPECT_EQ(run.out, "zorvak report: wrote " + output + "\n");
    std::string page = zv_test::readText(output);
    EXPECT_NE(page.find("<title>Profile: run.zvp</title>"), std::string::npos);
    // The class name's slashes have become dots and the signature (I)V has become (int), so this
    // one search covers both conversions and the join of class and method.
    EXPECT_NE(page.find("\"com.example.App.work(int)\""), std::string::npos);
    EXPECT_NE(page.find("\"main\""), std::string::npos);
}

TEST_F(ReportCommand, CoverageBecomesAFolderWithItsSources) {
    ASSERT_TRUE(dir_.writeFile("src/com/example/Shop.java",
                               "package com.example;\nclass Shop { void buy(int n) {} }\n"));
    std::string input = snapshot("run.zvc", coverage()), output = dir_ / "coverage";
    zv_test::ProcessResult run = zorvak({input, "--src", dir_ / "src", "-o", output});
    ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
    // Comparing the whole set also proves that no temporary file stays in the published folder.
    EXPECT_EQ(entries(output),
              (std::set<std::string>{"class-1.html", "index.html", "package-1.html", "source-1.html"}));
    std::string source = zv_test::readText(output + "/source-1.html");
    EXPECT_NE(
        source.find(
            "<tr class=\"zv-covered\" id=\"L2\"><td class=\"zv-line\">2</td><td class=\"zv-hits\">3</td>"
            "<td class=\"zv-code\">class Shop { void buy(int n) {} }</td></tr>"),
        std::string::npos)
        << source;
}

TEST_F(ReportCommand, HeapBecomesADominatorTreePage) {
    std::string input = snapshot("heap.zvh", heap()), output = dir_ / "heap.html";
    zv_test::ProcessResult run = zorvak({input, "-o", output});
    ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
    std::string page = zv_test::readText(output);
    EXPECT_NE(page.find("\"java.util.HashMap\""), std::string::npos);
    EXPECT_NE(page.find("\"JNI global root\""), std::string::npos);
}

struct BadInput {
    const char* what;
    std::function<std::string(ReportCommand&, zv_test::TempDirectory&)> make;
    const char* reason;  // what follows "zorvak report: PATH: "
};

TEST_F(ReportCommand, UnreadableSnapshotsGiveOneLineAndLeaveTheOldReport) {
    RecordStream truncated = profileSymbols();
    // Cuts the end tag and the last two bytes of the signature. The final method record needs 17
    // bytes from offset 89, up to 106, but only 104 remain, which gives the numbers in the first
    // reason below.
    truncated.truncate(truncated.bytes().size() - 3);
    const std::vector<std::pair<std::string, std::vector<Section>>> files = {
        {"truncated.zvp", profile(truncated)},
        {"badref.zvh", heap(40)},
        {"empty.zvp", {{UT_SECTION_LINE_INFO, "Line Info", {UT_TAG_LINE_INFO_END}}}},
    };
    // Matched to files by index, so both lists must keep the same order and length. In the second
    // reason the reference is counted from 0: 40 is reference 1 of the list {3, 40}.
    const std::vector<std::string> reasons = {
        "SymbolTable: Record 17 (method) at offset 89 runs past the end of its section (104 bytes)",
        "object table: reference 1 of object 2 lies outside the tables",
        "not a profile, coverage or heap snapshot (no call tree, method data or object table)",
    };
    ASSERT_TRUE(dir_.writeFile("text.zvp", "not a snapshot"));
    // This case is written as plain text, not through the builder, since it must fail before any
    // section is read: its 14 characters are shorter than the header.
    std::vector<std::pair<std::string, std::string>> cases = {
        {dir_ / "text.zvp", "Invalid snapshot file: 14 bytes cannot hold its 24-byte header"}};
    for (size_t i = 0; i < files.size(); ++i)
        cases.push_back({snapshot(files[i].first, files[i].second), reasons[i]});

    ASSERT_TRUE(dir_.writeFile("out/old.html", "an older report"));
    // Taken after the old report is planted and before the first run, so a leftover temporary file
    // from any of the runs shows up as a difference.
    std::set<std::string> before = entries(dir_ / "out");
    for (const auto& c : cases) {
        zv_test::ProcessResult run = zorvak({c.first, "-o", dir_ / "out/old.html"});
        EXPECT_TRUE(run.exited && run.status == 1) << c.first << ": " << run.describe();
        EXPECT_EQ(run.err, "zorvak report: " + c.first + ": " + c.second + "\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(zv_test::readText(dir_ / "out/old.html"), "an older report") << c.first;
        EXPECT_EQ(entries(dir_ / "out"), before) << c.first << ": nothing else is written";
    }
    zv_test::ProcessResult missing = zorvak({dir_ / "missing.zvp", "-o", dir_ / "out/new.html"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(zv_test::lines(missing.err).size(), 1u) << missing.err;
    // rfind with position 0 can match only at the start, so this is a prefix test. The system's
    // own reason that follows is left open.
    EXPECT_EQ(missing.err.rfind("zorvak report: " + dir_ / "missing.zvp" + ": Could not open file", 0), 0u)
        << missing.err;
}

TEST_F(ReportCommand, ArgumentsAreChecked) {
    std::string input = snapshot("run.zvp", profile());
    // Status 2 marks a malformed command line. Status 1 marks arguments that parse but fail
    // against the snapshot's kind or the output path.
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string firstLine;
    } kCases[] = {
        {{input}, 2, "zorvak report: no output given (-o)"},
        {{input, "-o"}, 2, "zorvak report: -o needs a value"},
        {{input, input, "-o", "x"}, 2, "zorvak report: one snapshot at a time ('" + input + "' is a second)"},
        {{input, "--depth", "3", "-o", "x"}, 2, "zorvak report: unknown option '--depth'"},
        {{input, "--src", "/tmp", "-o", dir_ / "x.html"},
         1,
         "zorvak report: " + input + ": --src applies to coverage snapshots only"},
        {{input, "-o", dir_ / "no/such/dir/x.html"},
         1,
         "zorvak report: " + dir_ / "no/such/dir/x.html" + ": "},
    };
    for (const auto& c : kCases) {
        zv_test::ProcessResult run = zorvak(c.arguments);
        EXPECT_TRUE(run.exited && run.status == c.status) << c.firstLine << ": " << run.describe();
        std::vector<std::string> lines = zv_test::lines(run.err);
        ASSERT_FALSE(lines.empty()) << c.firstLine;
        // Only the beginning is compared, because the last case ends in a system message that is
        // not spelled out here.
        EXPECT_EQ(lines[0].substr(0, c.firstLine.size()), c.firstLine);
    }
    // The refused --src run named this path as its output, so the refusal must come before
    // anything is published.
    EXPECT_EQ(access((dir_ / "x.html").c_str(), F_OK), -1);
}

}  // namespace
