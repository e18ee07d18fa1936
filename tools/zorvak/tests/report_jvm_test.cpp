// zorvak report on snapshots that the reference clients wrote in a real JVM: the profile of a program
// with two threads becomes a flame graph that shows both threads' calls with their counts, and its
// coverage becomes pages whose source lines are coloured as the program ran.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client_run.h"
#include "headless_browser.h"
#include "zv_test/temp_directory.h"
#include "zv_test/text_file.h"

namespace {

using Names = std::vector<std::string>;
using zvreport_test::listValue;

// Takes a Java program through the whole chain: run it under the agent, turn its snapshot into a
// report, then open that report in a browser and compare what the page shows with what the program
// did. runUnder() makes the snapshot, report() runs the tool, and a harness page adds scripts to
// the report that hand back findings as text by key. The order is fixed, since each step reads the
// file the previous one wrote. The source path here serves to look up marker lines, so expected
// line numbers follow the Java file.
const std::string kSource = ZV_REPORT_JAVA_SOURCES "/report/demo/ReportProgram.java";

// Runs the program under the agent with one client; the snapshot it wrote at exit.
std::string runUnder(const std::string& options, const std::string& out, const std::string& file) {
    // The file name is passed without an extension and returned that way; the callers append .zvp
    // or .zvc, depending on the client that ran.
    zv_test::ProcessResult ran = zv_test::runJava(
        zv_client_test::underClients(options + ",-zv_snapshot_dir=" + out + ",-zv_output_file=" + file,
                                     ZV_REPORT_JAVA_CLASSES, {"report.demo.ReportProgram"}));
    EXPECT_TRUE(ran.exited && ran.status == 0) << ran.describe();
    // The exact text pins the work done, and the counts checked later rest on it. With a leaf that
    // returns n * 3 + 1, summing n from 0 to 199 gives 59900 and from 0 to 99 gives 14950, which
    // agrees with 200 + 100 = 300 leaf calls.
    EXPECT_EQ(ran.out, "worker 59900\nmain 14950\n");
    return out + "/" + file;
}

zv_test::ProcessResult report(const std::vector<std::string>& arguments) {
    zv_test::ProcessRequest request;
    request.argv = {ZORVAK_TOOL, "report"};
    request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());
    return zv_test::runProcess(request);
}

// Matches a whole entry, not a part of one, so "main" is not satisfied by a longer name that
// contains it.
bool contains(const Names& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(ReportJvm, ProfileOfARealRunShowsBothThreadsCallsAndCounts) {
    // Checked first, so that a machine without the browser does not spend time on a JVM run whose
    // result it could not examine.
    if (zvreport_test::chromiumPath().empty())
        GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";
    zv_test::TempDirectory out("report-jvm");
    std::string snapshot =
        runUnder("-zv_function=performance,-zv_profile_methods=bytecode", out.path(), "prof");
    // The page goes to the artifacts folder and not to the temporary one, so it can still be
    // opened after the test has ended.
    std::string page = std::string(ZV_REPORT_ARTIFACTS) + "/jvm_profile.html";
    zv_test::ProcessResult made = report({snapshot + ".zvp", "-o", page});
    ASSERT_TRUE(made.exited && made.status == 0) << made.describe();

    std::string harness = std::string(ZV_REPORT_ARTIFACTS) + "/jvm_profile_harness.html";
    ASSERT_TRUE(zvreport_test::writeHarnessPage(
        page, {ZV_REPORT_HARNESS "/harness.js", ZV_REPORT_HARNESS "/flame_graph_listing_harness.js"},
        harness));
    zvreport_test::PageLoad load =
        zvreport_test::loadPage(harness, std::string(ZV_REPORT_ARTIFACTS) + "/jvm_profile.png");
    ASSERT_TRUE(load.ok) << load.failure;
    // A page can load and still have a script that failed, so the error finding is checked apart
    // from load.ok, before any other finding is relied on.
    ASSERT_EQ(load.findings.count("error"), 0u) << load.findings["error"];

    Names threads = listValue(load.findings["threads"]);
    EXPECT_TRUE(contains(threads, "main") && contains(threads, "worker")) << load.findings["threads"];
    Names mainFrames = listValue(load.findings["frames.main"]);
    EXPECT_TRUE(contains(mainFrames, "report.demo.ReportProgram.main(java.lang.String[])"))
        << load.findings["frames.main"];
    // javac compiles a lambda body into a synthetic method, and lambda$main$0 is the first one in
    // main. The worker's code therefore appears under that name.
    Names workerFrames = listValue(load.findings["frames.worker"]);
    EXPECT_TRUE(contains(workerFrames, "report.demo.ReportProgram.lambda$main$0()"))
        << load.findings["frames.worker"];
    Names methods = listValue(load.findings["methods"]);
    // Entries have the form name:count. compute runs once on each of the two threads, so its 2
    // shows that the counts are summed across threads.
    EXPECT_TRUE(contains(methods, "report.demo.ReportProgram.compute(int):2")) << load.findings["methods"];
    EXPECT_TRUE(contains(methods, "report.demo.ReportProgram.leaf(int):300")) << load.findings["methods"];
}

TEST(ReportJvm, CoverageOfARealRunColoursTheSourceAsItRan) {
    if (zvreport_test::chromiumPath().empty())
        GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";
    zv_test::TempDirectory out("report-jvm");
    std::string snapshot = runUnder("-zv_function=coverage", out.path(), "cov");
    std::string folder = std::string(ZV_REPORT_ARTIFACTS) + "/jvm_coverage";
    zv_test::ProcessResult made = report({snapshot + ".zvc", "--src", ZV_REPORT_JAVA_SOURCES, "-o", folder});
    ASSERT_TRUE(made.exited && made.status == 0) << made.describe();

    std::string harness = std::string(ZV_REPORT_ARTIFACTS) + "/jvm_coverage_source_harness.html";
    ASSERT_TRUE(zvreport_test::writeHarnessPage(
        folder + "/source-1.html",
        {ZV_REPORT_HARNESS "/harness.js", ZV_REPORT_HARNESS "/coverage_source_harness.js"}, harness));
    zvreport_test::PageLoad load =
        zvreport_test::loadPage(harness, std::string(ZV_REPORT_ARTIFACTS) + "/jvm_coverage_source.png");
    ASSERT_TRUE(load.ok) << load.failure;
    ASSERT_EQ(load.findings.count("error"), 0u) << load.findings["error"];

    // Line numbers are found by the marker comments and kept as strings, because the findings are
    // text. Lines can be added to the Java program without touching this test.
    std::string leaf = std::to_string(zv_test::markerLine(kSource, "// @leaf"));
    std::string never = std::to_string(zv_test::markerLine(kSource, "// @never"));
    EXPECT_TRUE(contains(listValue(load.findings["covered"]), leaf)) << load.findings["covered"];
    // Here the entries are line:count, and the 300 must equal the count that the profile test
    // expects for the same method.
    EXPECT_TRUE(contains(listValue(load.findings["hits"]), leaf + ":300")) << load.findings["hits"];
    EXPECT_TRUE(contains(listValue(load.findings["missed"]), never)) << load.findings["missed"];
    // Compares the full line with its indentation, so source text that was trimmed or shifted by a
    // line would fail.
    EXPECT_EQ(load.findings["text." + leaf], "        return n * 3 + 1; // @leaf");
}

}  // namespace
