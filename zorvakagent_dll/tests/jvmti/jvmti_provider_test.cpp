// The provider's events in real JVMs: what the test agent logs for each ProviderScenarios program.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "jvm_run.h"

namespace {

// Numbers joined by plus signs, as the agent's events= option takes them. With this set the log
// carries thread starts and ends and collection starts and finishes between INIT_DONE and
// SHUT_DOWN.
const char kLifecycleEvents[] = "events=33+34+46+47+60+61";

// Name -> the thread's THREAD_START line.
std::map<std::string, LogLine> ThreadsByName(const JvmRun& run) {
    std::map<std::string, LogLine> threads;
    // When threads share a name the later line replaces the earlier one, so a test that needs a
    // name to be unique has to count its THREAD_START lines as well.
    for (const LogLine& line : run.all("THREAD_START")) threads[line.at("name")] = line;
    return threads;
}

TEST(JvmtiProvider, GetEnvGrantsJvmpiOneOneAndPassesOtherVersionsOn) {
    JvmRun run = RunJvm("events=46+47", {"holder"});
    ASSERT_EQ(run.status, 0) << run.err;
    int getenv = run.find("GETENV");
    // The tests treat a negative index as "no such line". It is asserted before the indexing
    // below, where it would read outside the log instead of failing the test.
    ASSERT_GE(getenv, 0);
    EXPECT_EQ(run.log[getenv].at("jvmpi"), "1");
    // 0x10000002 is JVMPI_VERSION_1_1, one above the constant for 1.0.
    EXPECT_EQ(run.log[getenv].at("version"), "0x10000002");
    EXPECT_EQ(run.log[getenv].at("v1_0"), "1") << "a JVMPI 1.0 request gets the same table";
    EXPECT_EQ(run.log[getenv].at("other"), "1") << "a JVMTI GetEnv must reach the real VM";
}

TEST(JvmtiProvider, HolderClassIsOnTheBootClassPath) {
    JvmRun run = RunJvm("events=46+47", {"holder"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_GE(run.find("HOLDER", "found", "1"), 0) << "AgentInfo with profile and lineExecute at VM init";
    // A second view of the same class, this time from the Java side: getClassLoader gives null for
    // a class of the boot loader. The HOLDER line alone shows only that the agent could find it.
    EXPECT_NE(run.out.find("holder loader null"), std::string::npos)
        << "the boot loader defines it: " << run.out;
}

TEST(JvmtiProvider, UnknownAndRequestOnlyEventsCannotBeEnabledNorRequestedBeforeInit) {
    JvmRun run = RunJvm("events=46+47,try=37+59+999+-1+7", {"holder"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* event : {"37", "59", "999", "-1", "7"}) {
        int line = run.find("TRY", "event", event);
        ASSERT_GE(line, 0) << event;
        // Enabling and requesting are separate calls with separate results, so each number has to
        // be refused twice. The 1 is JVMPI_NOT_AVAILABLE, which differs from a plain failure (-1).
        EXPECT_EQ(run.log[line].at("enable"), "1") << event << ": not available";
        EXPECT_EQ(run.log[line].at("request"), "1") << event << ": not available";
    }
}

TEST(JvmtiProvider, MissingHolderArchiveIsReportedAndTheVmStillRuns) {
    // A copy of the agent with no java/ folder beside its lib/ folder.
    zv_test::TempDirectory directory("jvmti_lonely");
    ASSERT_FALSE(directory.path().empty());
    directory.makeDirectories("lib");
    std::string lib = directory / "lib";
    std::string copy = lib + "/libzvjvmpi_log_agent.so";
    std::error_code error;
    // With an error_code this overload reports failure through its result instead of throwing, so
    // a failed copy ends the test here with a message and not later as a JVM that cannot load its
    // agent.
    ASSERT_TRUE(std::filesystem::copy_file(ZV_TEST_AGENT, copy, error)) << error.message();
    // The empty third argument is the place for extra VM options, as in the checked JNI test
    // below. The fourth has the JVM load the copy in place of the built agent.
    JvmRun run = RunJvm("events=46+47", {"threads"}, {}, copy);
    ASSERT_EQ(run.status, 0) << run.err;
    // The path is compared as text, so "/../" has to stay unresolved: the archive is looked for
    // relative to the folder the library was loaded from.
    EXPECT_NE(run.err.find("Warning: Zorvak holder classes not found at " + lib + "/../java/zvagentinfo.jar"),
              std::string::npos)
        << run.err;
    EXPECT_GE(run.find("HOLDER", "found", "0"), 0);
}

TEST(JvmtiProvider, InitComesFirstAndShutDownLastWithThreadsPairedAndCollectionsPaired) {
    JvmRun run = RunJvm(kLifecycleEvents, {"threads"});
    ASSERT_EQ(run.status, 0) << run.err;
    int init = run.find("INIT_DONE");
    ASSERT_GE(init, 0);
    // back() on an empty log would be undefined. SHUT_DOWN as the last line together with a count
    // of one means that no event follows it.
    ASSERT_FALSE(run.log.empty());
    EXPECT_EQ(run.log.back().kind, "SHUT_DOWN");
    EXPECT_EQ(run.count("SHUT_DOWN"), 1);

    auto threads = ThreadsByName(run);
    // A set drops duplicates, so three entries at the end mean three different thread identifiers,
    // even where the threads followed each other on one JNIEnv.
    std::set<std::string> thread_ids;
    for (const char* name : {"worker-1", "worker-2", "worker-3"}) {
        // The map's operator[] below would insert an empty line for a missing name, and with two
        // starts it would hold just one of them. Exactly one start rules out both.
        ASSERT_EQ(run.count("THREAD_START", "name", name), 1) << name;
        const LogLine& start = threads[name];
        EXPECT_EQ(start.at("thread_env"), start.at("env")) << "a new thread reports itself";
        EXPECT_EQ(start.at("group"), "main");
        EXPECT_EQ(start.at("parent"), "system");
        thread_ids.insert(start.at("thread"));
        int start_at = run.find("THREAD_START", "name", name);
        EXPECT_GT(start_at, init);
        // A finished thread's JNIEnv may be reused by the next one, so its end is the first one after it.
        EXPECT_GT(run.findAfter(start_at, "THREAD_END", "env", start.at("env")), start_at)
            << name << " must end";
        // Checks reuse of the JNIEnv, if there was one. With a start at index 10 and the next
        // start of the same JNIEnv at 15, an end at 14 passes and a first end at 17 fails. A
        // negative index means the JNIEnv was not used again, and nothing is left to compare.
        int next_start = run.findAfter(start_at, "THREAD_START", "env", start.at("env"));
        if (next_start >= 0) {
            EXPECT_LT(run.findAfter(start_at, "THREAD_END", "env", start.at("env")), next_start)
                << "ends before reuse";
        }
    }
    EXPECT_EQ(thread_ids.size(), 3u) << "each thread object has its own identifier";

    // Two System.gc() calls: starts and finishes alternate, a start first, all before shut-down.
    std::string expected = "GC_START";
    int pairs = 0;
    for (const LogLine& line : run.log) {
        if (line.kind != "GC_START" && line.kind != "GC_FINISH") continue;
        EXPECT_EQ(line.kind, expected);
        EXPECT_EQ(line.at("env"), "0") << "no Java thread stands behind a collection";
        if (line.kind == "GC_FINISH") ++pairs;
        // Derived from the line just seen, not from the one expected, so one missing line fails
        // once and does not make every later line fail. START, FINISH, START, FINISH gives two
        // pairs and leaves GC_START expected; a log that stops after a start leaves GC_FINISH and
        // fails below.
        expected = line.kind == "GC_START" ? "GC_FINISH" : "GC_START";
    }
    EXPECT_EQ(expected, "GC_START") << "an unfinished collection";
    // A lower bound, because the VM may also collect on its own account.
    EXPECT_GE(pairs, 2);
}

TEST(JvmtiProvider, ThreadsAliveBeforeInitReportThemselvesOnTheirFirstEvent) {
    // The reference handler runs before VM init; the program's cleared reference gives it Java work after.
    JvmRun run = RunJvm("events=1+33+34+42+46+47,watch=java/lang/ref/Reference", {"threads"});
    ASSERT_EQ(run.status, 0) << run.err;
    auto threads = ThreadsByName(run);
    int init = run.find("INIT_DONE");
    ASSERT_EQ(threads.count("main"), 1u);
    EXPECT_EQ(threads["main"].at("thread_env"), threads["main"].at("env"))
        << "the init thread reports itself";
    // Two orders are told apart. The main thread is announced while VM init is still being
    // handled, hence before INIT_DONE; the reference handler, though already alive, is announced
    // after it. The count asserted above matters, as a missing line would give a negative index
    // and pass this comparison.
    EXPECT_LT(run.find("THREAD_START", "name", "main"), init);

    // Java names this thread "Reference Handler"; the log has an underscore where the name has a
    // blank.
    ASSERT_EQ(run.count("THREAD_START", "name", "Reference_Handler"), 1);
    const LogLine& handler = threads["Reference_Handler"];
    EXPECT_EQ(handler.at("env"), handler.at("thread_env")) << "sent on the thread itself";
    int start = run.find("THREAD_START", "name", "Reference_Handler");
    EXPECT_GT(start, init);
    int entry = run.find("METHOD_ENTRY", "env", handler.at("thread_env"));
    ASSERT_GE(entry, 0);
    EXPECT_LT(start, entry) << "the start comes before the thread's first event is passed on";
}

// Every end closes a start of the same JNIEnv, and a thread's end is its last event: no start, no monitor
// event follows it, even where the VM itself makes the ending thread contend for a monitor.
TEST(JvmtiProvider, AThreadsEndIsItsLastEvent) {
    // The threads program runs before and after endheld, so later threads can take over the JNIEnv
    // of ended ones, and the counters below see starts on values used before.
    JvmRun run = RunJvm("events=33+34+46+47+54+55", {"threads", "endheld", "threads"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::map<std::string, int> open;  // JNIEnv -> starts not yet ended
    int ends = 0;
    for (const LogLine& line : run.log) {
        if (line.kind == "THREAD_START") {
            // The value before the increment is compared. A JNIEnv that is new to the map or whose
            // thread has ended reads 0 and becomes 1; a second start without an end between reads
            // 1 and fails.
            EXPECT_EQ(open[line.at("env")]++, 0) << "a second start before an end: " << line.at("name");
        } else if (line.kind == "THREAD_END") {
            EXPECT_EQ(open[line.at("env")]--, 1) << "an end without its start";
            ++ends;
        } else if (line.kind.rfind("MONITOR_", 0) == 0) {
            // rfind limited to position 0 matches at the start only, so this covers each kind that
            // begins with MONITOR_. A JNIEnv whose start was never logged reads 0 and fails just
            // like one that has ended.
            EXPECT_EQ(open[line.at("env")], 1) << line.kind << " of a thread that has ended";
        }
    }
    EXPECT_EQ(run.count("THREAD_START", "name", "end-held"), 1);
    // Three workers in each of the two rounds and end-held make 3 + 3 + 1 = 7. Other threads may
    // end as well, so more are accepted.
    EXPECT_GE(ends, 7) << "the workers of both rounds and end-held end";
}

TEST(JvmtiProvider, EventsStayOffUntilEnabled) {
    JvmRun run = RunJvm("events=46+47", {"threads"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The same program leaves THREAD_START and GC_START lines when their numbers are listed, as
    // the lifecycle test shows. Their absence here therefore comes from the shorter event list and
    // not from a quiet program.
    for (const LogLine& line : run.log) {
        EXPECT_TRUE(line.kind == "GETENV" || line.kind == "ENABLE" || line.kind == "INIT_DONE" ||
                    line.kind == "HOLDER" || line.kind == "SHUT_DOWN")
            << "not enabled: " << line.kind;
    }
}

TEST(JvmtiProvider, ClassLoadCarriesMethodsLineRangesFieldsAndSource) {
    JvmRun run = RunJvm("events=42+46+47,watch=Recursion+Blob", {"recursion", "alloc"});
    ASSERT_EQ(run.status, 0) << run.err;
    int recursion = run.find("CLASS_LOAD", "name", "Recursion");
    ASSERT_GE(recursion, 0);
    EXPECT_EQ(run.log[recursion].at("source"), "Recursion.java");
    EXPECT_EQ(run.log[recursion].at("methods"), "2");

    bool down_seen = false;
    for (const LogLine& method : run.all("METHOD")) {
        if (method.at("class") != "Recursion") continue;
        EXPECT_EQ(method.at("owner"), run.log[recursion].at("id"))
            << "GetMethodClass gives the class's identifier";
        if (method.at("name") != "down") continue;
        down_seen = true;
        EXPECT_EQ(method.at("desc"), "(I)I");
        EXPECT_EQ(std::stoi(method.at("first")), SourceLine("Recursion.java", "/*down-first*/") + 1)
            << "the first line with code follows the declaration";
        EXPECT_EQ(std::stoi(method.at("last")), SourceLine("Recursion.java", "/*down-last*/"));
    }
    // Without this the test would pass when no METHOD line names down, since the checks in the
    // loop would never run.
    EXPECT_TRUE(down_seen);

    int blob = run.find("CLASS_LOAD", "name", "Blob");
    ASSERT_GE(blob, 0);
    EXPECT_EQ(run.log[blob].at("interfaces"), "2");
    EXPECT_EQ(run.log[blob].at("statics"), "2");
    EXPECT_EQ(run.log[blob].at("instances"), "2");
    std::set<std::string> fields;
    std::set<std::string> methods;
    for (const LogLine& field : run.all("FIELD")) {
        if (field.at("class") == "Blob")
            fields.insert(field.at("kind") + " " + field.at("name") + " " + field.at("desc"));
    }
    for (const LogLine& method : run.all("METHOD")) {
        if (method.at("class") == "Blob") methods.insert(method.at("name") + method.at("desc"));
    }
    // Comparing whole sets ignores the order of the log but catches a missing member as well as an
    // unexpected one.
    EXPECT_EQ(fields, (std::set<std::string>{"static created I", "static KIND Ljava/lang/String;",
                                             "instance size I", "instance next LBlob;"}));
    // The compareTo that takes an Object is the bridge method a Java compiler adds for a generic
    // interface, so one method in the source gives two here.
    EXPECT_EQ(methods, (std::set<std::string>{"<init>(I)V", "touch()V", "run()V", "compareTo(LBlob;)I",
                                              "compareTo(Ljava/lang/Object;)I"}));
}

TEST(JvmtiProvider, EveryClassIsReportedOnceIncludingThoseMadeBeforeJvmtiStarted) {
    JvmRun run = RunJvm("events=42+46+47", {"twins"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::set<std::string> ids;
    for (const LogLine& line : run.all("CLASS_LOAD")) {
        // Identifiers are compared and not names, because one name may rightly occur twice: the
        // two Twin classes come from different loaders. insert gives false for an identifier
        // already in the set.
        EXPECT_TRUE(ids.insert(line.at("id")).second) << "reported twice: " << line.at("name");
    }
    int object = run.find("CLASS_LOAD", "name", "java/lang/Object");
    ASSERT_GE(object, 0) << "java/lang/Object exists before any prepare event";
    EXPECT_EQ(run.log[object].at("source"), "Object.java");
    // A loose bound, as the number of methods in Object differs between Java releases.
    EXPECT_GT(std::stoi(run.log[object].at("methods")), 5);
    ASSERT_EQ(run.count("CLASS_LOAD", "name", "Twin"), 2) << "two loaders, two classes of one name";
}

TEST(JvmtiProvider, MethodEntriesAndExitsMatchTheCallsOfARecursiveMethod) {
    JvmRun run = RunJvm("events=1+3+42+46+47,watch=Recursion", {"recursion", "recursion"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Entry and exit lines name a method by identifier only, so the identifier of down is looked
    // up in the METHOD lines first.
    std::string down;
    for (const LogLine& method : run.all("METHOD")) {
        if (method.at("name") == "down") down = method.at("id");
    }
    ASSERT_FALSE(down.empty());
    EXPECT_EQ(run.count("METHOD_ENTRY", "method", down), 22) << "down(10) twice: 11 calls each";
    EXPECT_EQ(run.count("METHOD_EXIT", "method", down), 22);
    int depth = 0;
    for (const LogLine& line : run.log) {
        // The kind is tested before "method" is read, since lines of other kinds need not carry
        // that key.
        if ((line.kind != "METHOD_ENTRY" && line.kind != "METHOD_EXIT") || line.at("method") != down)
            continue;
        // Equal counts alone would also accept exits that come too early. Here each down(10) has
        // to climb from 0 to at most 11 and return to 0 before the second one begins.
        depth += line.kind == "METHOD_ENTRY" ? 1 : -1;
        EXPECT_GE(depth, 0) << "an exit before its entry";
        EXPECT_LE(depth, 11);
    }
    EXPECT_EQ(depth, 0);
}

TEST(JvmtiProvider, MethodEventsReservedAtLoadCanBeEnabledAfterInit) {
    JvmRun run = RunJvm("events=42+46+47,reserve=1+3,late=1+3,watch=Recursion", {"recursion"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* event : {"1", "3"}) {
        EXPECT_GE(run.find("RESERVE", "event", event), 0) << event;
        // Both results use 0 for success: RESERVE is the request at load, LATE the enabling after
        // init. The run without a reservation further down gets 1 for the same late call.
        EXPECT_EQ(run.log[run.find("RESERVE", "event", event)].at("result"), "0") << event;
        EXPECT_EQ(run.log[run.find("LATE", "event", event)].at("result"), "0") << event;
    }
    std::string down;
    for (const LogLine& method : run.all("METHOD")) {
        if (method.at("name") == "down") down = method.at("id");
    }
    EXPECT_EQ(run.count("METHOD_ENTRY", "method", down), 11) << "down(10): every call";
    EXPECT_EQ(run.count("METHOD_EXIT", "method", down), 11);

    // Without the reservation the VM no longer grants the capability once it runs.
    JvmRun unreserved = RunJvm("events=42+46+47,late=1", {"recursion"});
    ASSERT_EQ(unreserved.status, 0) << unreserved.err;
    ASSERT_GE(unreserved.find("LATE", "event", "1"), 0);
    EXPECT_EQ(unreserved.log[unreserved.find("LATE", "event", "1")].at("result"), "1") << "not available";
}

TEST(JvmtiProvider, EntryWithObjectCarriesTheReceiverAndNoPlainEntries) {
    JvmRun run = RunJvm("events=2+42+46+47,watch=Blob", {"receiver"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string touch;
    for (const LogLine& method : run.all("METHOD")) {
        if (method.at("name") == "touch") touch = method.at("id");
    }
    // A TAG line ties a name chosen by the Java program to the identifier the agent gets for that
    // object, so the test can tell whether an event means the same object.
    int tag = run.find("TAG", "name", "receiver");
    ASSERT_GE(tag, 0);
    int entry = run.find("METHOD_ENTRY2", "method", touch);
    ASSERT_GE(entry, 0);
    EXPECT_EQ(run.log[entry].at("object"), run.log[tag].at("id"))
        << "the receiver is the object's identifier";
    EXPECT_EQ(run.count("METHOD_ENTRY"), 0);
}

TEST(JvmtiProvider, ContentionAndWaitsNameTheirMonitorsAndThreads) {
    JvmRun run = RunJvm("events=33+34+42+46+47+54+55+57+58", {"monitors"});
    ASSERT_EQ(run.status, 0) << run.err;
    auto threads = ThreadsByName(run);
    std::string lock_a = run.log[run.find("TAG", "name", "lockA")].at("id");
    std::string lock_b = run.log[run.find("TAG", "name", "lockB")].at("id");
    std::string blocker = threads["blocker"].at("env");
    std::string waiter = threads["waiter"].at("env");
    ASSERT_FALSE(blocker.empty());
    ASSERT_FALSE(waiter.empty());

    int enter = run.find("MONITOR_CONTENDED_ENTER", "object", lock_a);
    int entered = run.find("MONITOR_CONTENDED_ENTERED", "object", lock_a);
    ASSERT_GE(enter, 0);
    // Positions in the log stand for order in time: the blocker first announces that it must wait
    // for the monitor and later that it has it.
    ASSERT_GT(entered, enter);
    EXPECT_EQ(run.log[enter].at("env"), blocker);
    EXPECT_EQ(run.log[entered].at("env"), blocker);
    EXPECT_EQ(run.count("MONITOR_CONTENDED_ENTER", "object", lock_a), 1) << "only the blocker contended";

    int wait = run.find("MONITOR_WAIT", "object", lock_b);
    int waited = run.find("MONITOR_WAITED", "object", lock_b);
    ASSERT_GE(wait, 0);
    ASSERT_GT(waited, wait);
    EXPECT_EQ(run.log[wait].at("env"), waiter);
    EXPECT_EQ(run.log[wait].at("timeout"), "60000");
    EXPECT_EQ(run.log[waited].at("env"), waiter);
    // JVMTI's own callback for the end of a wait passes a timed-out flag but no time-out, so the
    // 60000 has to be remembered from the start of the wait.
    EXPECT_EQ(run.log[waited].at("timeout"), "60000") << "waited carries the wait's time-out";
}

TEST(JvmtiProvider, AllocationsAndFreesUseTheSameIdentifiersAsReferences) {
    JvmRun run = RunJvm("events=4+5+42+46+47,watch=Blob", {"alloc"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string blob = run.log[run.find("CLASS_LOAD", "name", "Blob")].at("id");
    std::set<std::string> objects;
    std::string size;
    int arrays = 0;
    for (const LogLine& alloc : run.all("OBJ_ALLOC")) {
        EXPECT_EQ(alloc.at("class"), blob);
        // Kind 2 is an array of objects. Its class is that of the elements, which is why it passes
        // the check above, but its size and identifier must stay out of the figures for single
        // Blobs.
        if (alloc.at("kind") == "2") {
            ++arrays;
            continue;
        }
        EXPECT_EQ(alloc.at("kind"), "0");
        if (size.empty()) size = alloc.at("size");
        EXPECT_EQ(alloc.at("size"), size) << "every Blob has one size";
        objects.insert(alloc.at("object"));
    }
    // The set counts different identifiers, so two live Blobs sharing one would lower the number
    // just as a lost event would.
    EXPECT_EQ(objects.size(), 100u) << "every allocation, not a sample";
    EXPECT_GT(std::stoi(size), 0);
    EXPECT_EQ(arrays, 1) << "the Blob[3] array names its element class";
    int tag = run.find("TAG", "name", "blob0");
    ASSERT_GE(tag, 0);
    EXPECT_EQ(objects.count(run.log[tag].at("id")), 1u)
        << "a later reference maps to the allocation's identifier";

    // Frees are posted after the collection, when the VM gets to it: some, not all, must have come.
    std::set<std::string> freed;
    for (const LogLine& free_line : run.all("OBJ_FREE")) {
        EXPECT_EQ(free_line.at("env"), "0");
        EXPECT_TRUE(freed.insert(free_line.at("object")).second) << "freed twice";
    }
    EXPECT_GE(freed.size(), 1u) << "the dropped Blobs are collected by two System.gc() calls";
}

TEST(JvmtiProvider, AThreadIsSuspendedThroughTheVmAndSafepointsStillRun) {
    JvmRun run = RunJvm("events=33+34+42+46+47", {"suspend"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The program prints its outcomes on one line, so a single search fixes both values and order.
    // 0 is success, -1 a refused call and 1 the answer for a thread the VM does not know.
    EXPECT_NE(run.out.find(
                  "suspend 0 during 0 gc true again -1 resumed 0 progress true resumed_again -1 unknown 1"),
              std::string::npos)
        << "stopped at once, a collection runs meanwhile, a second suspension and a resume of a running "
           "thread "
           "are refused, an unknown thread is not the VM's: "
        << run.out;
}

// The option is appended directly to the event list, so it has to be empty or begin with a comma.
struct HookCase {
    const char* option;
    const char* expected_text;
};

TEST(JvmtiProvider, ClassLoadHookHandsRewrittenBytesToTheVm) {
    // The first case is the control: it shows what the class prints when left alone, so REPLACED
    // in the other two can come only from the rewritten bytes.
    const HookCase cases[] = {
        {"", "text ORIGINAL"},
        {",rewrite=HookTarget", "text REPLACED"},         // bytes from the record's allocator
        {",rewrite_malloc=HookTarget", "text REPLACED"},  // foreign memory: the provider copies it
    };
    for (const HookCase& c : cases) {
        JvmRun run = RunJvm(std::string("events=35+46+47") + c.option, {"hook"});
        ASSERT_EQ(run.status, 0) << c.option << run.err;
        EXPECT_NE(run.out.find(c.expected_text), std::string::npos) << c.option << ": " << run.out;
    }
}

// Unlike in HookCase, the options here are the agent's complete option string. All scenarios of a
// case run in one JVM.
struct CheckedCase {
    const char* options;
    std::vector<std::string> scenarios;
};

TEST(JvmtiProvider, CheckedJniRunsHaveNoWarnings) {
    // Plain method entry and exit are left out: the VM warns about its own references there even with an
    // agent whose callbacks are empty. Entry with the receiver runs apart, as it slows every call.
    const CheckedCase cases[] = {
        {"events=4+5+33+34+35+42+46+47+54+55+57+58+60+61,watch=Recursion+Blob",
         {"threads", "monitors", "recursion", "alloc", "twins", "heap", "system"}},
        {"events=2+42+46+47,watch=Blob", {"receiver"}},
    };
    for (const CheckedCase& c : cases) {
        // -Xcheck:jni makes the VM check the use of JNI, including calls made from the agent's
        // callbacks.
        JvmRun run = RunJvm(c.options, c.scenarios, {"-Xcheck:jni"});
        ASSERT_EQ(run.status, 0) << c.options << run.err;
        EXPECT_EQ(run.err.find("WARNING"), std::string::npos) << c.options << run.err;
        // An agent that did nothing would cause no warnings either. A log that ends in SHUT_DOWN
        // shows that the agent was at work until the VM stopped.
        ASSERT_FALSE(run.log.empty());
        EXPECT_EQ(run.log.back().kind, "SHUT_DOWN");
    }
}

}  // namespace
