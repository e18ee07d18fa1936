// The thread report's text form: a report survives formatting and parsing, texts with the separator and
// line ends survive, and damaged reports are refused with a reason.
#include "thread_report.h"

#include <gtest/gtest.h>

namespace {

using zvthreads::ThreadReport;

// The second thread's name holds the separator, a percent sign and a line end, so one record tries
// the escaping of each. The times have at most three decimals, as many as the text form prints, so
// none is rounded on the way out and back. The blocked and waited entries name threads by their
// position in r.threads: 1 is the oddly named thread, 0 is main.
ThreadReport sampleReport() {
    ThreadReport r;
    r.reason = "snapshot";
    r.elapsedMs = 1234.5;
    r.threads.push_back({"main", "main", 0, -1, 0, 0, 0, 0});
    r.threads.push_back({"odd|name%\nhere", "group|x", 1.25, 99.5, 300.125, 2, 100.5, 1});
    zvthreads::MonitorLine m;
    m.object = 0xabc123;
    m.where = "sample/Ledger.add(J)V:12";
    m.contentions = 2;
    m.blockedMs = 300.125;
    m.waits = 1;
    m.waitedMs = 100.5;
    m.blocked.push_back({1, 2, 300.125});
    m.waited.push_back({0, 1, 100.5});
    r.monitors.push_back(m);
    return r;
}

TEST(ThreadReport, FormatsAndParsesBackTheSameReport) {
    ThreadReport in = sampleReport();
    ThreadReport out;
    std::string why;
    // The ASSERT lines here and on the sizes below end the test before an element is read that a
    // failed parse would not have filled.
    ASSERT_TRUE(zvthreads::parseThreadReport(zvthreads::formatThreadReport(in), &out, &why)) << why;
    EXPECT_EQ(out.reason, "snapshot");
    EXPECT_DOUBLE_EQ(out.elapsedMs, 1234.5);
    ASSERT_EQ(out.threads.size(), 2u);
    EXPECT_EQ(out.threads[1].name, "odd|name%\nhere") << "escaped separators and line ends come back";
    EXPECT_EQ(out.threads[1].group, "group|x");
    EXPECT_DOUBLE_EQ(out.threads[0].endedMs, -1) << "a thread alive at the report";
    EXPECT_DOUBLE_EQ(out.threads[1].endedMs, 99.5);
    EXPECT_EQ(out.threads[1].contentions, 2u);
    ASSERT_EQ(out.monitors.size(), 1u);
    EXPECT_EQ(out.monitors[0].object, 0xabc123u);
    EXPECT_EQ(out.monitors[0].where, "sample/Ledger.add(J)V:12");
    ASSERT_EQ(out.monitors[0].blocked.size(), 1u);
    EXPECT_EQ(out.monitors[0].blocked[0].thread, 1u);
    EXPECT_DOUBLE_EQ(out.monitors[0].blocked[0].ms, 300.125);
    ASSERT_EQ(out.monitors[0].waited.size(), 1u);
    EXPECT_EQ(out.monitors[0].waited[0].count, 1u);
}

struct DamagedCase {
    const char* what;
    std::string from, to;  // a piece of the good text and its replacement
    const char* why;       // part of the reason
};

TEST(ThreadReport, RefusesDamagedReports) {
    // Each case damages its own copy of this valid text in one place, so a refusal can only come
    // from that change.
    const std::string good = zvthreads::formatThreadReport(sampleReport());
    const DamagedCase cases[] = {
        {"no header", "zorvak-threads 1", "zorvak-profile 1", "not a threads report"},
        {"cut short", "end\n", "", "no end line"},
        {"missing field", "|99.500|300.125|2|100.500|1\n", "|99.500|300.125|2|100.500\n", "9 fields, not 10"},
        {"negative time", "run|snapshot|1234.500", "run|snapshot|-5", "bad run record"},
        {"bad escape", "odd%7Cname", "odd%7Xname", "bad thread record"},
        {"thread out of range", "blocked|0|1|", "blocked|0|7|", "unknown thread"},
        {"unknown record", "run|", "walk|", "unknown record"},
        {"text after end", "end\n", "end\nmore\n", "after the end"},
        {"index out of order", "thread|1|", "thread|5|", "bad thread record"},
    };
    for (const DamagedCase& c : cases) {
        std::string text = good;
        size_t at = text.find(c.from);
        // A piece that is no longer in the text ends the test. Without this, a change to the text
        // form could leave a case with nothing to damage.
        ASSERT_NE(at, std::string::npos) << c.what;
        text.replace(at, c.from.size(), c.to);
        ThreadReport out;
        std::string why;
        EXPECT_FALSE(zvthreads::parseThreadReport(text, &out, &why)) << c.what;
        // The reason must fit the damage, so a refusal on other grounds does not pass. Thread 7,
        // in a report that has only threads 0 and 1, must be refused as an "unknown thread".
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
    }
}

}  // namespace
