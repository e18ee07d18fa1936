// The profiler client in real JVMs, from rewritten classes and from the VM's method events: a program
// with a known call tree gives exact call counts, the tree's shape (a leaf under its caller, exceptions
// caught a frame up not leaving the callee open, a wait of its own, one subtree per thread), and times
// that add up exactly.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client_run.h"
#include "profile_file.h"
#include "zv_test/temp_directory.h"

namespace {

using zv_client_test::filesIn;
using zvprofile::CctNode;
using zvprofile::ProfileFile;

// The descriptor is part of the name, so overloads stay apart. A node without a method, as the
// root is, gets a fixed label.
std::string nameOf(const ProfileFile& file, const CctNode& node) {
    const zvprofile::ProfileMethod* m = file.methodOf(node);
    return m == nullptr ? "<root>" : m->className + "." + m->name + m->descriptor;
}

// Follows the first child's link and then the sibling links until a 0 ends the chain. A leaf gives
// an empty list.
std::vector<uint32_t> childrenOf(const ProfileFile& file, uint32_t index) {
    std::vector<uint32_t> out;
    for (uint32_t c = file.node(index).firstChild; c != 0; c = file.node(c).nextSibling) out.push_back(c);
    return out;
}

// The child of a node whose method has this name, or 0.
uint32_t child(const ProfileFile& file, uint32_t index, const std::string& name) {
    for (uint32_t c : childrenOf(file, index)) {
        if (nameOf(file, file.node(c)) == name) return c;
    }
    return 0;
}

// A method's calls summed over every node of it below index.
uint64_t callsBelow(const ProfileFile& file, uint32_t index, const std::string& name) {
    // Walks the subtree with its own stack instead of recursion. The start node counts too if it
    // has the name, and a recursive method is summed over its nested nodes.
    uint64_t calls = 0;
    std::vector<uint32_t> stack = {index};
    while (!stack.empty()) {
        uint32_t at = stack.back();
        stack.pop_back();
        if (nameOf(file, file.node(at)) == name) calls += file.node(at).calls;
        for (uint32_t c : childrenOf(file, at)) stack.push_back(c);
    }
    return calls;
}

// Indented text of the tree for failure messages. Nodes deeper than level 12 are left out, which
// bounds the output for recursive programs.
std::string dump(const ProfileFile& file) {
    std::string out;
    std::function<void(uint32_t, int)> walk = [&](uint32_t at, int depth) {
        out += std::string(2 * depth, ' ') + nameOf(file, file.node(at)) + " x" +
               std::to_string(file.node(at).calls) + "\n";
        if (depth < 12)
            for (uint32_t c : childrenOf(file, at)) walk(c, depth + 1);
    };
    walk(file.root, 0);
    return out;
}

// Runs ProfileProgram in a JVM of its own and reads the one profile it leaves. The checks here do
// not stop the test, so the file may come back empty; callers assert that it has nodes first and
// print err, the JVM's error output, if not.
ProfileFile profileOf(const std::string& methods, std::string* err,
                      const std::string& function = "performance") {
    zv_test::TempDirectory out("profiler-client");
    zv_test::ProcessResult ran = zv_test::runJava(
        zv_client_test::underClients("-zv_function=" + function + ",-zv_snapshot_dir=" + out.path() +
                                         ",-zv_output_file=prof,-zv_profile_methods=" + methods,
                                     ZV_TEST_CLASSES, {"ProfileProgram"}));
    *err = ran.err;
    EXPECT_TRUE(ran.exited && ran.status == 0) << ran.describe();
    // The program's own result must be the same with the profiler's calls in its methods.
    EXPECT_EQ(ran.out, "sum 179\n");
    EXPECT_EQ(filesIn(out.path()), std::vector<std::string>{"prof.zvp"}) << "one snapshot, nothing else";
    ProfileFile file;
    std::string why;
    EXPECT_TRUE(zvprofile::readProfileFile(out / "prof.zvp", &file, &why)) << why;
    return file;
}

// Every node's hierarchical time is its self time plus its children's, exactly, and the root is the
// method-less node 1 with no parent or sibling.
void expectTimesAddUp(const ProfileFile& file) {
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(file.root, 1u);
    EXPECT_EQ(file.node(1).method, 0u);
    EXPECT_EQ(file.node(1).parent, 0u);
    // Node numbers run from 1 to the size. The sums are compared as integers with no tolerance, so
    // even one unit of time lost between a parent and its children fails, and each child must also
    // point back to the parent that lists it.
    for (uint32_t i = 1; i <= file.nodes.size(); ++i) {
        uint64_t children = 0;
        for (uint32_t c : childrenOf(file, i)) {
            EXPECT_EQ(file.node(c).parent, i);
            children += file.node(c).hierTime;
        }
        EXPECT_EQ(file.node(i).hierTime, file.node(i).selfTime + children) << "node " << i;
    }
}

// A thread is a child of the root that carries a made-up method: class <thread>, the thread's name
// and the descriptor ().
uint32_t threadNode(const ProfileFile& file, const std::string& name) {
    return child(file, file.root, "<thread>." + name + "()");
}

TEST(ProfilerClient, RewrittenClassesGiveTheExactTree) {
    std::string err;
    ProfileFile file = profileOf("bytecode", &err);
    ASSERT_FALSE(file.nodes.empty()) << err;
    SCOPED_TRACE(dump(file));
    expectTimesAddUp(file);

    uint32_t mainThread = threadNode(file, "main");
    ASSERT_NE(mainThread, 0u);
    uint32_t main = child(file, mainThread, "ProfileProgram.main([Ljava/lang/String;)V");
    ASSERT_NE(main, 0u);
    EXPECT_EQ(file.node(main).calls, 1u);

    uint32_t middle = child(file, main, "ProfileProgram.middle(I)I");
    ASSERT_NE(middle, 0u);
    // Calls of one method from the same caller share a node, so ten calls give one node with a
    // count of 10. Each of them calls leaf twice, hence the 20 below.
    EXPECT_EQ(file.node(middle).calls, 10u);
    uint32_t leaf = child(file, middle, "ProfileProgram.leaf(I)I");
    ASSERT_NE(leaf, 0u);
    EXPECT_EQ(file.node(leaf).calls, 20u);
    EXPECT_TRUE(childrenOf(file, leaf).empty());

    // A call of fib(n) makes 1 + calls(n-1) + calls(n-2) calls, with 1 for n = 0 and n = 1: 1, 1,
    // 3, 5, 9, 15, 25, 41, 67, 109, 177. Only the outermost call is main's own child; the other
    // 176 lie in nodes below it.
    EXPECT_EQ(callsBelow(file, main, "ProfileProgram.fib(I)J"), 177u)
        << "fib(10) makes 177 calls, recursive ones too";
    uint32_t fib = child(file, main, "ProfileProgram.fib(I)J");
    EXPECT_EQ(file.node(fib).calls, 1u);

    uint32_t catcher = child(file, main, "ProfileProgram.catcher(I)I");
    ASSERT_NE(catcher, 0u);
    EXPECT_EQ(file.node(catcher).calls, 4u);
    // All four calls of thrower are counted, but two of catcher's four calls go on to call leaf
    // after the exception. Had thrower's frame stayed open, those leaf calls would hang under
    // thrower instead of catcher.
    uint32_t thrower = child(file, catcher, "ProfileProgram.thrower(I)I");
    EXPECT_EQ(file.node(thrower).calls, 4u);
    EXPECT_EQ(child(file, thrower, "ProfileProgram.leaf(I)I"), 0u)
        << "the caught exception closed thrower's frame";
    uint32_t handled = child(file, catcher, "ProfileProgram.leaf(I)I");
    ASSERT_NE(handled, 0u);
    EXPECT_EQ(file.node(handled).calls, 2u);

    uint32_t waiter = child(file, main, "ProfileProgram.waiter()V");
    ASSERT_NE(waiter, 0u);
    // This node comes from the parked and unparked calls placed around the call in waiter, and it
    // is named after the method that was called.
    uint32_t wait = child(file, waiter, "java/lang/Object.wait(J)V");
    ASSERT_NE(wait, 0u) << "the wait has a node of its own";
    // Only a lower bound, since real times differ from run to run.
    EXPECT_GE(file.node(wait).hierTime, file.node(waiter).hierTime / 2)
        << "the wait is most of waiter's time";
    EXPECT_NE(child(file, main, "java/lang/Thread.join()V"), 0u);

    uint32_t worker = threadNode(file, "worker");
    ASSERT_NE(worker, 0u) << "the worker thread has a tree of its own";
    // The worker makes one middle call of its own with two leaf calls. Main's count must stay at
    // 10, not 11, which shows that the threads' trees are not mixed.
    EXPECT_EQ(callsBelow(file, worker, "ProfileProgram.middle(I)I"), 1u);
    EXPECT_EQ(callsBelow(file, worker, "ProfileProgram.leaf(I)I"), 2u);
    EXPECT_EQ(callsBelow(file, mainThread, "ProfileProgram.middle(I)I"), 10u);
}

// Here the VM reports method entries and exits itself, so the program's counts must match those of
// the rewritten classes while JDK methods appear in the tree as well.
TEST(ProfilerClient, VmMethodEventsGiveTheSameCounts) {
    std::string err;
    ProfileFile file = profileOf("vm", &err);
    ASSERT_FALSE(file.nodes.empty()) << err;
    expectTimesAddUp(file);
    uint32_t mainThread = threadNode(file, "main");
    ASSERT_NE(mainThread, 0u) << dump(file);
    // Totals over the whole main thread: leaf's 22 are the 20 calls from middle and the 2 from
    // catcher.
    const std::pair<const char*, uint64_t> totals[] = {
        {"ProfileProgram.middle(I)I", 10}, {"ProfileProgram.leaf(I)I", 22},   {"ProfileProgram.fib(I)J", 177},
        {"ProfileProgram.catcher(I)I", 4}, {"ProfileProgram.thrower(I)I", 4},
    };
    for (const auto& [name, calls] : totals) EXPECT_EQ(callsBelow(file, mainThread, name), calls) << name;
    uint32_t main = child(file, mainThread, "ProfileProgram.main([Ljava/lang/String;)V");
    ASSERT_NE(main, 0u) << dump(file);
    uint32_t catcher = child(file, main, "ProfileProgram.catcher(I)I");
    ASSERT_NE(catcher, 0u);
    EXPECT_EQ(file.node(child(file, catcher, "ProfileProgram.leaf(I)I")).calls, 2u);
    // Searched for anywhere below main, not just directly under waiter as in the bytecode test.
    EXPECT_NE(callsBelow(file, main, "java/lang/Object.wait(J)V"), 0u) << "JDK methods are in the tree";
}

// The driver library asks for the snapshot "mid" when the class Marker loads and then adds its
// filter, so the first file shows the run before the filter and the second, written at the end,
// shows both parts.
TEST(ProfilerClient, ASnapshotMidRunAndAFilterAfterIt) {
    zv_test::TempDirectory out("profiler-client");
    zv_test::JavaCommand run = zv_client_test::underClients(
        "-zv_function=performance,-zv_snapshot_dir=" + out.path() + ",-zv_output_file=end,-zv_with=threads",
        ZV_TEST_CLASSES, {"DriverProgram"});
    // The test's own "threads" library comes first.
    run.environment = {std::string("LD_LIBRARY_PATH=") + ZV_DRIVER_DIR + ":" + ZV_CLIENTS_DIR};
    zv_test::ProcessResult ran = zv_test::runJava(run);
    ASSERT_TRUE(ran.exited && ran.status == 0) << ran.describe();
    // One file from the driver's request, mid.zvp, and one from the end of the run, end.zvp.
    EXPECT_EQ(filesIn(out.path()).size(), 2u);
    ProfileFile mid, end;
    std::string why;
    ASSERT_TRUE(zvprofile::readProfileFile(out / "mid.zvp", &mid, &why)) << why;
    ASSERT_TRUE(zvprofile::readProfileFile(out / "end.zvp", &end, &why)) << why;
    expectTimesAddUp(mid);
    auto mainOf = [](const ProfileFile& f) {
        return child(f, threadNode(f, "main"), "DriverProgram.main([Ljava/lang/String;)V");
    };
    uint32_t midMiddle = child(mid, mainOf(mid), "DriverProgram.middle(I)I");
    ASSERT_NE(midMiddle, 0u) << dump(mid);
    EXPECT_EQ(mid.node(midMiddle).calls, 10u) << "the snapshot holds what ran before it";
    EXPECT_EQ(mid.node(child(mid, midMiddle, "DriverProgram.leaf(I)I")).calls, 20u);
    // A method that has not returned yet is counted up to the moment of the snapshot; without
    // that, main would show no time here.
    EXPECT_GT(mid.node(mainOf(mid)).hierTime, 0u) << "main was still running: its time so far";

    uint32_t endMiddle = child(end, mainOf(end), "DriverProgram.middle(I)I");
    ASSERT_NE(endMiddle, 0u) << dump(end);
    // Ten calls before the filter and five after it: the filtered method itself is still counted.
    // At two leaf calls each, the five later ones would bring leaf to 30 if their callees were not
    // hidden.
    EXPECT_EQ(end.node(endMiddle).calls, 15u);
    EXPECT_EQ(end.node(child(end, endMiddle, "DriverProgram.leaf(I)I")).calls, 20u)
        << "after the filter, middle's callees are hidden: only the first ten calls' leaves";
}

// The function "profile" turns on allocation data, unlike the default "performance" of the other
// tests.
TEST(ProfilerClient, AllocationsCountWhenHeapDataIsOn) {
    std::string err;
    ProfileFile file = profileOf("bytecode", &err, "profile");
    ASSERT_FALSE(file.nodes.empty()) << err;
    uint32_t main = child(file, threadNode(file, "main"), "ProfileProgram.main([Ljava/lang/String;)V");
    ASSERT_NE(main, 0u) << dump(file);
    uint32_t waiter = child(file, main, "ProfileProgram.waiter()V");
    // Checked only for being above zero, because an object's size depends on the JVM.
    EXPECT_GT(file.node(waiter).selfMemory, 0u) << "waiter allocates its lock object";
    for (uint32_t i = 1; i <= file.nodes.size(); ++i) {
        uint64_t children = 0;
        for (uint32_t c : childrenOf(file, i)) children += file.node(c).hierMemory;
        // Memory obeys the same rule as time: a node's total is its own plus its children's
        // totals, exactly.
        EXPECT_EQ(file.node(i).hierMemory, file.node(i).selfMemory + children) << "node " << i;
    }
}

}  // namespace
