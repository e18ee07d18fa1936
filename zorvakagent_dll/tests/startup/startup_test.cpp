// AG_Initialize end to end: where the option words come from, which client library the selector
// loads and what it receives, the failure reports, and the redirections. Each case runs the start-up
// in its own process (startup_probe), with the real client libraries of tests/clients.
#include <gtest/gtest.h>

#include "probe_runner.h"

namespace {

using probe::Options;
using probe::Result;

std::vector<std::string> args(const Result& r) {
    return probe::logLines(r, "arg ");
}

// Text a and then, later, text b both appear in haystack.
bool inOrder(const std::string& haystack, const std::string& a, const std::string& b) {
    // The search for b starts at first + a.size(), behind the end of a, so the two matches never
    // share characters. When a is missing, the && stops before npos is used as an offset.
    size_t first = haystack.find(a);
    return first != std::string::npos && haystack.find(b, first + a.size()) != std::string::npos;
}

TEST(Startup, NoOptionsLoadsNothingAndLeavesTheKindsDefaultFlags) {
    struct Case {
        int kind;
        const char* flags;
    };
    for (const Case& c : {Case{1, "0x7"}, Case{2, "0x7"}, Case{3, "0x22"}}) {
        SCOPED_TRACE("vm kind " + std::to_string(c.kind));
        Options o;
        o.vmKind = c.kind;
        Result r = probe::run(o);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r["function"], "0");
        EXPECT_EQ(r["flags"], c.flags);
        EXPECT_EQ(r["exported_flags"], c.flags) << "AG_GetInstrumentation reads the exported word";
        EXPECT_EQ(r["vm"], std::to_string(c.kind));
        EXPECT_EQ(r["table"], "given");
        EXPECT_EQ(r["using_old_vm"], "0");
        EXPECT_EQ(r["num_client_libs"], "0");
        EXPECT_EQ(r["dispatched"], "0") << "no client registered, so nobody answers";
        EXPECT_TRUE(r.clientLog.empty());
        EXPECT_EQ(r.err, "probe stderr\n") << "a quiet start-up prints nothing";
    }
}

TEST(Startup_OptionText, EachWordKeepsItsSeparatorAndGoesToTheClient) {
    // The text -zvb lacks the underscore and the blank in x y is followed by no -zv_, so neither
    // starts a word. The profile and snapshot_dir words are used up by the agent and are absent
    // from the client's list, while the leading text, which names no option, is passed on.
    Options o =
        probe::withText(3, "lead -zv_function=profile,-zv_snapshot_dir=/tmp,-zv_a=1-zvb,-zv_c=x y -ZV_D");
    Result r = probe::run(o);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r["function"], "1") << "the comma at the end of the first word adds no empty item";
    EXPECT_EQ(r["snapshot_dir"], "/tmp");
    EXPECT_EQ(r["flags"], "0x3a") << "0x022 default, profile sets 0x018 and clears 0x0c0";
    EXPECT_EQ(args(r), (std::vector<std::string>{"arg [lead ]", "arg [-zv_a=1-zvb,]", "arg [-zv_c=x y ]",
                                                 "arg [-ZV_D]"}))
        << "words split only before \"-zv_\" in any case; the separators stay";
    EXPECT_EQ(probe::logLines(r, "init "), std::vector<std::string>{"init profiler 0x3a"});
    EXPECT_EQ(probe::logLines(r, "client "), std::vector<std::string>{"client 0"});
    EXPECT_EQ(probe::logLines(r, "event "), std::vector<std::string>{"event profiler 4"});
    EXPECT_EQ(r["dispatched"], "1") << "the registered dispatch function answered";
    EXPECT_EQ(r["num_client_libs"], "1");
    EXPECT_EQ(r["loaded_libs"], "1");
}

TEST(Startup_Function, OnlyTheLastItemsLibraryLoadsAndItsStepShapesTheFlags) {
    struct Case {
        int kind;
        const char* text;
        const char* function;
        const char* client;
        const char* flags;
    };
    // Kind 2 starts at 0x7. In the first row coverage gives 0x0c7, threads 0x1c7, and the threads
    // step leaves 0x100. In the second the options also give 0x1c7, but the coverage step clears
    // 0x004, leaving 0x1c3. Kind 3 starts without 0x004, so 0x22 with 0x0c2 becomes 0xe2. heapdump
    // adds 0x010 to 0x7, where profile adds 0x018.
    const Case cases[] = {
        // coverage sets 0x0c2 first; the threads step then keeps only 0x100 and 0x200.
        {2, "-zv_function=coverage,threads", "4", "threads", "0x100"},
        // threads sets 0x100 first; coverage keeps it and its step clears native wrapping.
        {2, "-zv_function=threads,coverage", "2", "coverage", "0x1c3"},
        {3, "-zv_function=coverage", "2", "coverage", "0xe2"},
        {2, "-zv_function=profile,performance", "1", "profiler", "0x1f"},
        {2, "-zv_function=heapdump", "1", "profiler", "0x17"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Options o = probe::withText(c.kind, c.text);
        Result r = probe::run(o);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r["function"], c.function);
        EXPECT_EQ(r["flags"], c.flags);
        // The client logs the flags it sees while it initialises. Had its start-up step run
        // afterwards, the first row would log 0x1c7 and not 0x100.
        EXPECT_EQ(probe::logLines(r, "init "),
                  std::vector<std::string>{std::string("init ") + c.client + " " + c.flags})
            << "exactly one library, initialised after its start-up step";
        EXPECT_EQ(r["num_client_libs"], "1");
    }
}

TEST(Startup_Function, NoneClearsEveryBitAndLoadsNothing) {
    // profile first raises 0x22 to 0x3a and selects function 1; none, as the last item, then
    // undoes both, the default bits of the kind included.
    Options o = probe::withText(3, "-zv_function=profile,none");
    Result r = probe::run(o);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r["function"], "0");
    EXPECT_EQ(r["flags"], "0x0");
    EXPECT_EQ(r["num_client_libs"], "0");
}

TEST(Startup_Function, ForcedProfilerInterfaceOverridesTheKodexChoice) {
    // The vendor word stands before the kodex word and still prevails, because forcing is applied
    // once the options have been handled. Moving it into the handling of the single words would
    // make the result depend on their order.
    Options o = probe::withText(3, "-zv_vm_vendor=ibm,-zv_use_kodex=true");
    Result r = probe::run(o);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r["force_jvmpi"], "1");
    EXPECT_EQ(r["flags"], "0x22") << "after the options, forcing sets 0x020 and clears 0x001 again";
}

TEST(Startup_Clients, MissingLibraryGivesThreeReportsAndStartsWithoutClient) {
    Options o = probe::withText(2, "-zv_function=coverage");
    o.libraryPath = "/nonexistent-zv-client-dir";
    Result r = probe::run(o);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.rfind("Loading of library libcoverage.so failed::", 0), 0u) << r.err;
    // The two checks share the middle report, which ties the three into one order. The leading
    // line break shows that this report begins a line of its own.
    EXPECT_TRUE(inOrder(r.err, "libcoverage.so", "\nzorvakagent::0 Could not find coverage library\n"))
        << r.err;
    EXPECT_TRUE(inOrder(r.err, "Could not find coverage library",
                        "Could not find Zorvak_Initialize() in client library\n"))
        << r.err;
    EXPECT_EQ(r["num_client_libs"], "1") << "the failed load keeps its slot";
    EXPECT_EQ(r["loaded_libs"], "0");
    // Kind 2 starts at 0x7, coverage's 0x0c2 makes it 0x0c7, and clearing 0x004 leaves 0xc3.
    EXPECT_EQ(r["flags"], "0xc3") << "the coverage step clears native wrapping even when the load failed";
    EXPECT_EQ(r["dispatched"], "0");
    EXPECT_TRUE(r.clientLog.empty());
}

TEST(Startup_Clients, LibraryWithoutEntryIsReportedAndNeverCalled) {
    Options o = probe::withText(3, "-zv_function=profile");
    // This directory holds a library that loads but lacks the entry function. It counts as loaded,
    // so loaded_libs alone cannot tell that a client is running.
    o.libraryPath = ZV_TEST_NOENTRY_CLIENT_DIR;
    Result r = probe::run(o);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Could not find Zorvak_Initialize() in client library\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("Could not find profiler library"), std::string::npos) << "the load itself worked";
    EXPECT_EQ(r["loaded_libs"], "1");
    EXPECT_EQ(r["dispatched"], "0") << "a client that never registered gets no events";
    EXPECT_TRUE(r.clientLog.empty());
}

TEST(Startup_OptionFile, SignificantLinesAreAppendedTrimmed) {
    Options o = probe::withText(3, "-zv_function=profile,-zv_input=opts.txt,-zv_from_text=1");
    // The first line is a comment and the second holds blanks alone, so neither yields a word. The
    // third loses blanks and tabs at both ends, giving -zv_socket=viewer:4444, which the agent
    // uses itself and keeps out of the client's list. Words from the file end without a separator,
    // as the line break is dropped.
    o.files = {
        {"opts.txt", "// -zv_socket=commented:1\n   \n \t -zv_socket=viewer:4444 \t\n-zv_from_file=2\n"}};
    Result r = probe::run(o);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r["socket"], "viewer:4444") << "the socket line lost its blanks; the comment gave nothing";
    EXPECT_EQ(args(r), (std::vector<std::string>{"arg [-zv_input=opts.txt,]", "arg [-zv_from_text=1]",
                                                 "arg [-zv_from_file=2]"}))
        << "file words follow all text words; -zv_input itself reaches the clients";
}

TEST(Startup_OptionFile, OnlyTheFirstInputWordWithOneValueIsRead) {
    struct Case {
        const char* text;
        const char* socket;
    };
    const Case cases[] = {
        {"-zv_input=a.txt,b.txt", "(null)"},            // two values: no file
        {"-zv_input=a.txt,-zv_input=b.txt", "from-a"},  // the first word decides
        {"-zv_input=,-zv_input=b.txt", "(null)"},       // ... even when it has no value
        {"-zv_input,-zv_input=b.txt", "from-b"},        // "-zv_input," is not named -zv_input
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Options o;
        o.text = c.text;
        o.files = {{"a.txt", "-zv_socket=from-a\n"}, {"b.txt", "-zv_socket=from-b\n"}};
        Result r = probe::run(o);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r["socket"], c.socket);
        // A null socket would also result if a name such as a.txt,b.txt were tried and not found.
        // The absence of this message shows that no open failed.
        EXPECT_EQ(r.err.find("Error opening"), std::string::npos);
    }
}

TEST(Startup_OptionFile, UnreadableFileIsReportedAndStartupGoesOn) {
    Options o;
    o.text = "-zv_input=missing.txt,-zv_function=profile";
    Result r = probe::run(o);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Error opening -zv_input: missing.txt: No such file or directory\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r["function"], "1");
    EXPECT_EQ(args(r), std::vector<std::string>{"arg [-zv_input=missing.txt,]"});
}

TEST(Startup_Environment, WordsComeFromNumberedVariablesUntilTheFirstGap) {
    Options o;
    // Numbers 0, 1 and 2 are read, 3 is unset, and 4 is therefore not reached. In option text the
    // second entry would split before -zv_two; taken from a variable it stays whole. The words of
    // 0 and 2 are used by the agent, which leaves one for the client.
    o.env = {"ZORVAK_ARGS_0=-zv_function=profile", "ZORVAK_ARGS_1=-zv_one=1 -zv_two=2",
             "ZORVAK_ARGS_2=-zv_socket=host:1", "ZORVAK_ARGS_4=-zv_after_gap=1"};
    Result r = probe::run(o);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r["function"], "1");
    EXPECT_EQ(r["socket"], "host:1");
    EXPECT_EQ(args(r), std::vector<std::string>{"arg [-zv_one=1 -zv_two=2]"})
        << "a variable is one word, never split; reading stops at the first unset number";
}

TEST(Startup_Environment, VariablesAreReadOnlyWithoutOptionText) {
    struct Case {
        const char* text;
        const char* function;
    };
    // Null and empty text both count as no text, so the variable selects the profiler. With
    // -zv_socket=s there is text, and although it names no function the variable is ignored and
    // function stays 0.
    for (const Case& c : {Case{nullptr, "1"}, Case{"", "1"}, Case{"-zv_socket=s", "0"}}) {
        SCOPED_TRACE(c.text ? std::string("text [") + c.text + "]" : "null text");
        Options o;
        o.text = c.text;
        o.env = {"ZORVAK_ARGS_0=-zv_function=profile"};
        Result r = probe::run(o);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r["function"], c.function);
    }
}

TEST(Startup_Environment, WordsBeyondTheListLimitAreRefusedWithAMessage) {
    Options o;
    // The loop offers -zv_w0 to -zv_w119. The first 99, up to -zv_w98, fill the list, so -zv_w99
    // is the one named in the message. Going over the limit is not fatal: the status stays 0.
    for (int i = 0; i < 120; i++)
        o.env.push_back("ZORVAK_ARGS_" + std::to_string(i) + "=-zv_w" + std::to_string(i));
    Result r = probe::run(o);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Too many Zorvak option words (at most 99), ignoring -zv_w99\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("-zv_w100"), std::string::npos) << "collection stops at the first refused word";
}

TEST(Startup_InvalidValues, EndTheProcessWithStatusOneBeforeAnyClientLoads) {
    struct Case {
        int kind;
        const char* text;
        const char* word;
    };
    // A value can fail by being missing, empty or doubled, by holding an unknown item, by naming a
    // directory that does not exist, or by being a switch value such as yes, on or 1. Where a row
    // has two words, the message names just the failing one; in the first row one bad item
    // condemns the whole word, profile included.
    const Case cases[] = {
        {2, "-zv_function=profile,bogus", "-zv_function=profile,bogus"},
        {2, "-zv_function=profile,-zv_snapshot_dir", "-zv_snapshot_dir"},
        {2, "-zv_snapshot_dir=a,b", "-zv_snapshot_dir=a,b"},
        {2, "-zv_working_dir=/nonexistent-zv-dir", "-zv_working_dir=/nonexistent-zv-dir"},
        {2, "-zv_working_dir", "-zv_working_dir"},
        {2, "-zv_output_file=", "-zv_output_file="},
        {2, "-zv_outputfile", "-zv_outputfile"},
        {2, "-zv_function=profile,-zv_socket", "-zv_socket"},
        {2, "-zv_track_natives=yes", "-zv_track_natives=yes"},
        {2, "-zv_track_natives", "-zv_track_natives"},
        {2, "-zv_wrap_native=on", "-zv_wrap_native=on"},
        {3, "-zv_use_kodex", "-zv_use_kodex"},
        {3, "-zv_use_kodex=true,false", "-zv_use_kodex=true,false"},
        {3, "-zv_use_jvmpi=1", "-zv_use_jvmpi=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Options o = probe::withText(c.kind, c.text);
        Result r = probe::run(o);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("Invalid Zorvak value for argument ") + c.word + "\n");
        EXPECT_FALSE(r.started());
        // In the rows that begin with a valid -zv_function=profile word, a client is already
        // chosen when the later word fails, so the empty log shows that values are checked before
        // the library is called.
        EXPECT_TRUE(r.clientLog.empty());
    }
}

TEST(Startup_Redirect, StdoutAndStderrOptionsMoveLaterOutputToTheirFiles) {
    // The redirections stand first. The kodex warning, raised by a later word, and the client's
    // greeting, printed during its initialisation, must therefore both land in the files and leave
    // the captured streams empty.
    Options o =
        probe::withText(2, "-zv_stdout=out.txt,-zv_stderr=err.txt,-zv_use_kodex=true,-zv_function=profile");
    Result r = probe::run(o);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(probe::readFile(r.dir + "/out.txt"), "profiler client initialised\nprobe stdout\n");
    EXPECT_EQ(probe::readFile(r.dir + "/err.txt"),
              "-zv_use_kodex option is not applicable to JDK 1.1\nprobe stderr\n");
}

TEST(Startup_Redirect, UnopenableFileIsReportedAndOutputStaysWhereItWas) {
    for (const char* option : {"-zv_stdout", "-zv_stderr"}) {
        SCOPED_TRACE(option);
        Options o;
        std::string text = std::string(option) + "=no-such-dir/x.txt";
        o.text = text.c_str();
        Result r = probe::run(o);
        ASSERT_EQ(r.status, 0) << r.err;
        // The report and the probe's own line arrive on the same stream, so a failed open leaves
        // stderr usable and start-up continues. An absent name, in contrast, ends the process.
        EXPECT_EQ(r.err, "Could not open file no-such-dir/x.txt\nprobe stderr\n");
        EXPECT_EQ(r.out, "probe stdout\n");
    }
}

TEST(Startup_Redirect, MissingFileNameExitsWithStatusOne) {
    struct Case {
        const char* text;
        const char* message;
    };
    // No equals sign, an empty value and two values are treated alike, as a missing name. The
    // message repeats the option's name without its values.
    const Case cases[] = {
        {"-zv_stdout", "No value specified for -zv_stdout\n"},
        {"-zv_stdout=", "No value specified for -zv_stdout\n"},
        {"-zv_stderr=a,b", "No value specified for -zv_stderr\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Options o;
        o.text = c.text;
        Result r = probe::run(o);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.message) << "this message goes to standard output";
        EXPECT_FALSE(r.started());
    }
}

}  // namespace
