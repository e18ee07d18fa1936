// The threads client in a real JVM: a program whose two threads block on one lock in turn and whose
// third thread waits, run under -zv_function=threads; the report in the snapshot directory names the
// monitor, both blocked threads and the waiter, with their times.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_run.h"
#include "thread_report.h"
#include "zv_test/temp_directory.h"
#include "zv_test/text_file.h"

namespace {

using zv_client_test::filesIn;

// extraWords is appended as it is to the option text, so a non-empty value must begin with its own
// comma. The output file is given as run.txt, but the report is expected as run.zvt: the client
// puts its own extension in place of the given one.
zv_test::ProcessResult runUnderThreads(const std::string& out, const std::string& extraWords) {
    return zv_test::runJava(zv_client_test::underClients(
        "-zv_function=threads,-zv_snapshot_dir=" + out + ",-zv_output_file=run.txt" + extraWords,
        ZV_TEST_CLASSES, {"ContendedProgram"}));
}

// Returns the first thread of that name, or null when there is none. The pointer leads into
// report.threads, so it holds only while the report lives and that vector is unchanged.
const zvthreads::ThreadLine* threadNamed(const zvthreads::ThreadReport& report, const std::string& name) {
    for (const zvthreads::ThreadLine& t : report.threads) {
        if (t.name == name) return &t;
    }
    return nullptr;
}

TEST(ThreadsClient, ReportNamesTheContendedMonitorBothBlockedThreadsAndTheWaiter) {
    zv_test::TempDirectory out("threads-client");
    zv_test::ProcessResult ran = runUnderThreads(out.path(), "");
    ASSERT_TRUE(ran.exited && ran.status == 0) << ran.describe();
    EXPECT_EQ(ran.out, "done\n");

    ASSERT_EQ(filesIn(out.path()), std::vector<std::string>{"run.zvt"}) << "one report, nothing else";
    zvthreads::ThreadReport report;
    std::string why;
    ASSERT_TRUE(zvthreads::parseThreadReport(zv_test::readText(out / "run.zvt"), &report, &why)) << why;
    EXPECT_EQ(report.reason, "exit");

    const zvthreads::ThreadLine* alpha = threadNamed(report, "alpha");
    const zvthreads::ThreadLine* beta = threadNamed(report, "beta");
    const zvthreads::ThreadLine* sleeper = threadNamed(report, "sleeper");
    // Checked before the pointers are used below; on failure the whole report is printed, which
    // shows the names that were recorded.
    ASSERT_TRUE(alpha && beta && sleeper && threadNamed(report, "main"))
        << zv_test::readText(out / "run.zvt");
    for (const zvthreads::ThreadLine* t : {alpha, beta}) {
        EXPECT_EQ(t->contentions, 1u) << t->name;
        EXPECT_GE(t->blockedMs, 200.0) << t->name << " blocks while the other sleeps 300 ms holding the lock";
        // This also fails for a thread that has not ended: its endedMs is -1, which is below any
        // start time.
        EXPECT_GE(t->endedMs, t->startedMs) << t->name << " ended before the report";
    }
    EXPECT_EQ(sleeper->waits, 1u);
    EXPECT_GE(sleeper->waitedMs, 80.0);

    ASSERT_FALSE(report.monitors.empty());
    const zvthreads::MonitorLine& vault = report.monitors.front();  // the most blocked-on comes first
    EXPECT_EQ(vault.contentions, 2u);
    EXPECT_NE(vault.where.find("ContendedProgram.lambda$main$"), std::string::npos) << vault.where;
    ASSERT_EQ(vault.blocked.size(), 2u);
    // The entries of a monitor come in thread index order, which depends on which thread the
    // ledger saw first. Sorting the names makes the comparison independent of that order.
    std::vector<std::string> blockedNames;
    for (const zvthreads::MonitorThreadLine& b : vault.blocked) {
        blockedNames.push_back(report.threads[b.thread].name);
        EXPECT_GE(b.ms, 200.0);
    }
    std::sort(blockedNames.begin(), blockedNames.end());
    EXPECT_EQ(blockedNames, (std::vector<std::string>{"alpha", "beta"}));

    bool waitedOn = false;
    // The monitor waited on can stand anywhere in the report, since the order follows blocked time
    // and not waited time. The flag makes the test fail if no monitor lists the sleeper at all.
    for (const zvthreads::MonitorLine& m : report.monitors) {
        for (const zvthreads::MonitorThreadLine& w : m.waited) {
            if (report.threads[w.thread].name != "sleeper") continue;
            waitedOn = true;
            EXPECT_NE(m.where.find("ContendedProgram.lambda$main$"), std::string::npos)
                << "the site skips Object.wait itself: " << m.where;
        }
    }
    EXPECT_TRUE(waitedOn);
}

TEST(ThreadsClient, WarnsOnceAboutAWordNobodyKnows) {
    zv_test::TempDirectory out("threads-client");
    zv_test::ProcessResult ran = runUnderThreads(out.path(), ",-zv_functoin=profile");
    ASSERT_TRUE(ran.exited && ran.status == 0) << ran.describe();
    const std::string warning =
        "zorvak: option -zv_functoin=profile is known to neither the agent nor its clients; ignored\n";
    size_t first = ran.err.find(warning);
    ASSERT_NE(first, std::string::npos) << ran.err;
    // Searching again from one character past the first match finds a second copy of the warning,
    // if there is one.
    EXPECT_EQ(ran.err.find(warning, first + 1), std::string::npos) << "once only";
}

TEST(ThreadsClient, AnUnwritableDirectoryIsReportedAndTheProgramStillRuns) {
    // The proc file system lets nobody create files in it, not even root, so the write fails
    // whichever user runs the test. The exit status must still be 0: a lost report may not change
    // the program's outcome.
    zv_test::ProcessResult ran = runUnderThreads("/proc/zv-no-such-dir", "");
    ASSERT_TRUE(ran.exited && ran.status == 0) << ran.describe();
    EXPECT_NE(ran.err.find("zorvak threads: the thread report was not written: cannot create a file in "
                           "/proc/zv-no-such-dir"),
              std::string::npos)
        << ran.err;
}

}  // namespace
