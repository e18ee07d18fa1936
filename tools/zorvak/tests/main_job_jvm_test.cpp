// zorvak run, tree and coverage as a user runs them: the sample program under all three clients in one
// run, the files it leaves in --out and nowhere else, the summaries, the call tree of one thread, the
// sources with their hits; and each kind of bad input with one line and a non-zero status.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client_run.h"
#include "coverage_file.h"
#include "zv_test/process_run.h"
#include "zv_test/temp_directory.h"
#include "zv_test/text_file.h"

namespace {

using zv_client_test::filesIn;

// Each call starts the tool as a separate process and waits up to 60 seconds for it. The arguments
// go in as a list, so paths with spaces need no quoting.
zv_test::ProcessResult zorvak(const std::vector<std::string>& arguments, const std::string& cwd = "") {
    zv_test::ProcessRequest request;
    request.argv = {ZORVAK_TOOL};
    request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());
    request.workingDirectory = cwd;
    request.timeoutMs = 60000;
    return zv_test::runProcess(request);
}

// Counts newline characters, so a last line without one is not counted. A result of 1 therefore
// also proves that the message ends its line.
int lineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// No client option is given here, which makes the tool record all three kinds; tests that want one
// kind pass --coverage or --threads themselves. Everything after the -- is the command line of the
// program being run, here SampleApp with the argument 22.
std::vector<std::string> sampleRun(const std::string& out) {
    return {"run", "--out", out, "--", ZV_TEST_JAVA, "-cp", ZV_SAMPLE_CLASSES, "sample.SampleApp", "22"};
}

// One recorded run is shared by the tests of this fixture. They must only read its folder: the
// first test compares the exact list of files, so a file added by another test would make the
// result depend on the order of tests.
class MainJob : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The folder has to exist before the run is built, because the run takes its path. The
        // output goes to a subfolder that the tool must make, which leaves the parent free to
        // reveal anything written beside it.
        out_ = new zv_test::TempDirectory("main-job");
        run_ = new zv_test::ProcessResult(zorvak(sampleRun(out_->path() + "/out")));
    }
    static void TearDownTestSuite() {
        delete run_;
        delete out_;
    }
    static std::string out() { return out_->path() + "/out"; }
    static zv_test::TempDirectory* out_;
    static zv_test::ProcessResult* run_;
};
zv_test::TempDirectory* MainJob::out_ = nullptr;
zv_test::ProcessResult* MainJob::run_ = nullptr;

TEST_F(MainJob, RunsTheProgramUnderAllThreeClientsAndSummarisesThem) {
    // Stops the test here when the run failed, since the checks below would then only repeat the
    // same failure in less useful words.
    ASSERT_TRUE(run_->exited && run_->status == 0) << run_->describe();
    EXPECT_NE(run_->out.find("fib(22) = 17711\n"), std::string::npos) << "the program's own output";
    EXPECT_NE(run_->err.find("zorvak: recording profile, coverage and threads of " +
                             std::string(ZV_TEST_JAVA) + " into " + out() + "\n"),
              std::string::npos)
        << run_->err;
    EXPECT_EQ(filesIn(out()), (std::vector<std::string>{"run.zvc", "run.zvp", "run.zvt"}))
        << "one of each, and nothing else";
    EXPECT_EQ(filesIn(out_->path()), std::vector<std::string>{"out"}) << "nothing written beside --out";

    const std::string& text = run_->out;
    const char* expected[] = {
        "profile: ",
        "hottest call paths",
        "top methods by self time",
        "sample.Recursion.fib(int)",
        "waiting (apart from the running time above)",
        "sample.Ledger.awaitFinished(int) > java.lang.Object.wait()",
        "coverage: ",
        "sample.Recursion\n",
        "total (6 classes)",
        "threads: ",
        "most contended monitors",
        "sample.Ledger.add(long)\n",
        "main: sample.SampleApp.main(java.lang.String[])\n",
        "blocked: worker-",
    };
    for (const char* piece : expected)
        EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
    // Object.wait is expected elsewhere in the output, so the search is confined to the text
    // between two headings. The slice depends on the hottest paths being printed before the top
    // methods; a new section between them would be searched too.
    size_t hot = text.find("hottest call paths"), top = text.find("top methods by self time");
    EXPECT_EQ(text.substr(hot, top - hot).find("Object.wait"), std::string::npos)
        << "waiting is not running time:\n"
        << text;
    // This slice is wider than the one before: it runs from the hottest paths through the top
    // methods up to the waiting section, so a java.util frame may appear in neither list.
    size_t waiting = text.find("waiting (apart");
    EXPECT_EQ(text.substr(hot, waiting - hot).find("java.util."), std::string::npos)
        << "JDK frames are folded into the program's by default:\n"
        << text;
}

TEST_F(MainJob, TreeShowsOneThreadByItsJavaName) {
    // The thread is picked by the name Java gave it, and the check for main shows that other
    // threads are left out. Two levels are enough to reach Ledger.add, which is indented because
    // it lies below Worker.run.
    zv_test::ProcessResult tree =
        zorvak({"tree", out() + "/run.zvp", "--thread", "worker-1", "--depth", "2"});
    ASSERT_TRUE(tree.exited && tree.status == 0) << tree.describe();
    EXPECT_NE(tree.out.find("thread worker-1\n"), std::string::npos) << tree.out;
    EXPECT_EQ(tree.out.find("thread main"), std::string::npos) << tree.out;
    EXPECT_NE(tree.out.find("sample.Worker.run()"), std::string::npos) << tree.out;
    EXPECT_NE(tree.out.find("  sample.Ledger.add(long)"), std::string::npos) << tree.out;
    // The padding is part of the match: it ties 40 to a right-aligned column, so a longer number
    // ending in 40 cannot satisfy it.
    EXPECT_NE(tree.out.find("        40 "), std::string::npos) << "40 rounds of add:\n" << tree.out;

    // A name that matches no thread is an error with status 1 and not an empty tree with status 0,
    // so a script can notice a mistyped name.
    zv_test::ProcessResult none = zorvak({"tree", out() + "/run.zvp", "--thread", "nobody"});
    EXPECT_TRUE(none.exited && none.status == 1) << none.describe();
    EXPECT_NE(none.err.find("no thread named nobody"), std::string::npos) << none.err;
    EXPECT_EQ(lineCount(none.err), 1) << none.err;
}

TEST_F(MainJob, CoverageShowsTheSourcesWithTheirHits) {
    zv_test::ProcessResult cov = zorvak({"coverage", out() + "/run.zvc", "--src", ZV_SAMPLE_SOURCES});
    ASSERT_TRUE(cov.exited && cov.status == 0) << cov.describe();
    EXPECT_NE(cov.out.find("== sample/Recursion.java\n"), std::string::npos) << cov.out;
    // The line number is looked up by the text of the line, so edits elsewhere in the sample
    // source do not break the test. Changing the statement itself does, and the assertion below
    // then stops the test before a useless number is formatted.
    int line =
        zv_test::markerLine(ZV_SAMPLE_SOURCES "/sample/Recursion.java", "return fib(n - 1) + fib(n - 2);");
    ASSERT_GT(line, 0);
    // fib(22) runs that line once for each call with n >= 2: fib(23) - 1 = 28656 times.
    char expected[64];
    // Follows the layout of the listing exactly: the line number in five columns, the hit count
    // right-aligned in eleven, then two columns that stay blank for a line that ran.
    snprintf(expected, sizeof expected, "%5d      28656  ", line);
    EXPECT_NE(cov.out.find(expected), std::string::npos) << cov.out;
    int never =
        zv_test::markerLine(ZV_SAMPLE_SOURCES "/sample/SampleApp.java", "the size must not be negative");
    // A line that has code but never ran puts an exclamation mark in the first of the two columns
    // after its count. The sample is started with 22, so the branch for a negative size is not
    // taken.
    snprintf(expected, sizeof expected, "%5d          0! ", never);
    EXPECT_NE(cov.out.find(expected), std::string::npos) << "the untaken branch:\n" << cov.out;
}

TEST_F(MainJob, SnapshotsOpenAndValidateThroughTheViewerLibrary) {
    zv_test::ProcessRequest request;
    // Java is started directly here, not through the tool. The checker gets the native library and
    // the two snapshots as arguments, so the files are read by a different program from the one
    // that recorded them.
    request.argv = {ZV_TEST_JAVA,           "-cp",
                    ZV_SNAPSHOT_CHECK_PATH, "SnapshotCheck",
                    ZV_NATIVE_LIBRARY,      out() + "/run.zvp",
                    out() + "/run.zvc"};
    zv_test::ProcessResult check = zv_test::runProcess(request);
    EXPECT_TRUE(check.exited && check.status == 0) << check.out << check.describe();
    EXPECT_NE(check.out.find("run.zvp: valid call tree of"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("root 1\n"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("run.zvc: read coverage"), std::string::npos) << check.out;
}

TEST(MainJobMerge, TwoMergedSnapshotsAddUp) {
    zv_test::TempDirectory out("main-job");
    // Both runs write to the same folder, so the second is stored as run_1.zvc. Different sizes
    // keep their counts apart: fib is called 177 times for 10 and 465 times for 12, which makes
    // 642 merged. Adding one file to itself would give 354 or 930 instead.
    for (int run = 0; run < 2; ++run) {
        zv_test::ProcessResult r =
            zorvak({"run", "--coverage", "--out", out.path(), "--", ZV_TEST_JAVA, "-cp", ZV_SAMPLE_CLASSES,
                    "sample.SampleApp", run == 0 ? "10" : "12"});
        ASSERT_TRUE(r.exited && r.status == 0) << r.describe();
    }
    // The first argument names the result without an extension. The tool appends .zvc itself and
    // prints the finished path as its only output.
    zv_test::ProcessResult merged = zorvak({"merge", out / "both", out / "run.zvc", out / "run_1.zvc"});
    ASSERT_TRUE(merged.exited && merged.status == 0) << merged.describe();
    EXPECT_EQ(merged.out, out / "both.zvc\n");

    zvcoverage::CoverageFile first, second, both;
    std::string why;
    ASSERT_TRUE(zvcoverage::readCoverageFile(out / "run.zvc", &first, &why)) << why;
    ASSERT_TRUE(zvcoverage::readCoverageFile(out / "run_1.zvc", &second, &why)) << why;
    ASSERT_TRUE(zvcoverage::readCoverageFile(out / "both.zvc", &both, &why)) << why;
    // Returns a pointer into the file passed in, or null when nothing matches, so that file must
    // outlive the result and its classes must not change meanwhile. The descriptor is not
    // compared: with overloaded methods the first one of that name would be taken.
    auto find = [](const zvcoverage::CoverageFile& f, const std::string& cls,
                   const std::string& method) -> const zvcoverage::CoverageMethod* {
        for (const zvcoverage::CoverageClass& c : f.classes) {
            if (c.name != cls) continue;
            for (const zvcoverage::CoverageMethod& m : c.methods) {
                if (m.name == method) return &m;
            }
        }
        return nullptr;
    };
    const zvcoverage::CoverageMethod* a = find(first, "sample/Recursion", "fib");
    const zvcoverage::CoverageMethod* b = find(second, "sample/Recursion", "fib");
    const zvcoverage::CoverageMethod* sum = find(both, "sample/Recursion", "fib");
    ASSERT_TRUE(a && b && sum);
    EXPECT_EQ(a->invocations, 177) << "fib(10)";
    EXPECT_EQ(sum->invocations, a->invocations + b->invocations);
    // Equal sizes here, together with at() below, which throws on an unknown line, prove that the
    // merged method has exactly the lines of the first run and that each of them is also in the
    // second.
    ASSERT_EQ(sum->lineHits.size(), a->lineHits.size());
    for (const auto& [line, hits] : sum->lineHits)
        EXPECT_EQ(hits, a->lineHits.at(line) + b->lineHits.at(line)) << "line " << line;

    // A missing input fails the whole merge with one line that names the subcommand.
    zv_test::ProcessResult bad = zorvak({"merge", out / "x", out / "missing.zvc"});
    EXPECT_TRUE(bad.exited && bad.status == 1) << bad.describe();
    EXPECT_NE(bad.err.find("zorvak merge: "), std::string::npos) << bad.err;
    EXPECT_EQ(lineCount(bad.err), 1) << bad.err;
}

TEST(MainJobOneClient, WritesOnlyWhatItRecords) {
    zv_test::TempDirectory out("main-job");
    zv_test::ProcessResult ran = zorvak({"run", "--threads", "--out", out.path(), "--", ZV_TEST_JAVA, "-cp",
                                         ZV_SAMPLE_CLASSES, "sample.SampleApp", "5"});
    ASSERT_TRUE(ran.exited && ran.status == 0) << ran.describe();
    EXPECT_EQ(filesIn(out.path()), std::vector<std::string>{"run.zvt"});
    EXPECT_EQ(ran.out.find("profile:"), std::string::npos) << ran.out;
    // A second run in the same place leaves the first one's files alone.
    ASSERT_TRUE(zorvak({"run", "--threads", "--out", out.path(), "--", ZV_TEST_JAVA, "-cp", ZV_SAMPLE_CLASSES,
                        "sample.SampleApp", "5"})
                    .exited);
    EXPECT_EQ(filesIn(out.path()), (std::vector<std::string>{"run.zvt", "run_1.zvt"}));
}

TEST(MainJobBadInput, OneLineAndANonZeroStatus) {
    zv_test::TempDirectory dir("main-job");
    // This file serves twice: as a snapshot that cannot be read, and as a path component that is
    // no folder, so that making plain.txt/out below it has to fail.
    ASSERT_TRUE(dir.writeFile("plain.txt", "not a snapshot\n"));
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        const char* says;
    };
    // Status 127 follows the shell's convention for a command that was not found, whether it was
    // given as a path or looked up on PATH. The other failures in this table end with 1. In the
    // case of the failing program that is also the status java itself returned, as the message
    // says.
    const Case cases[] = {
        {"missing java",
         {"run", "--out", dir / "o1", "--", "/no/such/java", "-version"},
         127,
         "/no/such/java: not found"},
        {"java not on PATH", {"run", "--out", dir / "o2", "--", "no-such-java-zv"}, 127, "not found"},
        {"unwritable output",
         {"run", "--out", dir / "plain.txt/out", "--", ZV_TEST_JAVA, "-version"},
         1,
         "cannot make"},
        {"the program fails",
         {"run", "--threads", "--out", dir / "o3", "--", ZV_TEST_JAVA, "-cp", ZV_SAMPLE_CLASSES,
          "NoSuchMainClass"},
         1,
         "the program exited with status 1"},
        {"tree of no snapshot", {"tree", dir / "plain.txt"}, 1, "zorvak tree: "},
        {"coverage of no snapshot", {"coverage", dir / "plain.txt"}, 1, "zorvak coverage: "},
        {"tree of a missing file", {"tree", dir / "none.zvp"}, 1, "zorvak tree: "},
    };
    for (const Case& c : cases) {
        zv_test::ProcessResult r = zorvak(c.arguments);
        EXPECT_TRUE(r.exited && r.status == c.status) << c.what << ": " << r.describe();
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
        // A failing program's own error output comes before the tool's line.
        if (std::string(c.what) != "the program fails") {
            EXPECT_EQ(lineCount(r.err), 1) << c.what << ": " << r.err;
        }
    }
    EXPECT_TRUE(filesIn(dir / "o1").empty() && filesIn(dir / "o2").empty())
        << "no file for a run that never started";
    // A mistake in the options gets status 2, which sets it apart from the status 1 of a run or
    // file that failed.
    zv_test::ProcessResult unknown = zorvak({"run", "--bogus", "--", ZV_TEST_JAVA});
    EXPECT_TRUE(unknown.exited && unknown.status == 2) << unknown.describe();
    EXPECT_NE(unknown.err.find("zorvak run: unknown option --bogus\n"), std::string::npos) << unknown.err;
}

TEST(MainJobHelp, NamesBothProbeModes) {
    zv_test::ProcessResult help = zorvak({"run", "--help"});
    ASSERT_TRUE(help.exited && help.status == 0) << help.describe();
    EXPECT_NE(help.out.find("--probes array"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--probes native"), std::string::npos) << help.out;
}

}  // namespace
