// Classes compiled with --release 17 (stack maps, invokedynamic, records, sealed types, enum and string
// switches, try-with-resources, loops at offset 0), instrumented at their own version and run on the JDK
// with the default verifier and with -Xverify:all: unchanged output, every line start the JVM itself
// reports, entries and exits that pair up.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "JB_ClassInfo.h"
#include "JB_Code.h"
#include "JB_MethodInfo.h"
#include "jvm_run.h"
#include "offset_attributes_fixture.h"

namespace {

using namespace kodex_test;

// Runs one compiled Java program four times and keeps the results in static members that the tests
// only read: the plain classes, the plain classes under the line oracle, and the rewritten classes
// under each verifier setting. Setup merely stores each outcome, so every test asserts the runs it
// builds on before it looks at their output. The tests then compare program output, the class
// files before and after rewriting, the recorder's line log with the oracle's, and the nesting of
// entries and exits.
class ModernFixtures : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The process id keeps test processes running side by side apart. A folder left under the
        // same id has to go first, because fs::copy without an overwrite option fails on files
        // that already exist.
        work = fs::temp_directory_path() / ("kodex_jvm17_" + std::to_string(::getpid()));
        fs::remove_all(work);
        fs::create_directories(work);
        fs::copy(fs::path(KODEX_JVM17_DIR) / "fix", work / "fix", fs::copy_options::recursive);
        fs::copy(fs::path(KODEX_JVM17_DIR) / "rec", work / "rec", fs::copy_options::recursive);
        const std::string plain = (work / "fix").string();
        // The plain classes are left off this path, so a class the tool did not write fails to
        // load instead of quietly running in its original form. The recorder comes from rec, which
        // is not instrumented; otherwise its own enter would call itself without end.
        const std::string rewritten = (work / "out").string() + ":" + (work / "rec").string();
        original = runJava({}, plain, {"fix.Modern"});
        // The oracle watches the unrewritten classes, which makes its lines a reference that does
        // not depend on the tool.
        oracle = runJava({}, plain, {"fix.Modern"}, (work / "oracle.lines").string());
        tool = instrumentForRecorder(work / "fix", work / "out");
        // Each rewritten run gets its own log file, as the tests compare the two logs with each
        // other.
        withDefault =
            runJava({"-Drecorder.out=" + (work / "default.log").string()}, rewritten, {"fix.Modern"});
        verifyAll = runJava({"-Xverify:all", "-Drecorder.out=" + (work / "all.log").string()}, rewritten,
                            {"fix.Modern"});
    }
    static void TearDownTestSuite() {
        if (!::testing::Test::HasFailure()) fs::remove_all(work);
    }
    static fs::path work;
    static zv_test::ProcessResult original, oracle, tool, withDefault, verifyAll;
};

fs::path ModernFixtures::work;
zv_test::ProcessResult ModernFixtures::original, ModernFixtures::oracle, ModernFixtures::tool,
    ModernFixtures::withDefault, ModernFixtures::verifyAll;

// Paths come back relative to dir, so one entry names the same class under both fix and out. Their
// order is whatever the directory iterator yields.
std::vector<fs::path> classFiles(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().extension() == ".class") out.push_back(fs::relative(e.path(), dir));
    return out;
}

// The original output is checked for text of its own first, since two runs that both stopped early
// could otherwise agree with each other.
TEST_F(ModernFixtures, EveryClassIsRewrittenAndRunsWithUnchangedOutput) {
    ASSERT_TRUE(ranCleanly(original)) << original.describe();
    ASSERT_TRUE(ranCleanly(tool)) << tool.describe();
    EXPECT_NE(tool.out.find("unchanged 0 "), std::string::npos) << tool.out;
    EXPECT_NE(tool.out.find("skipped 0"), std::string::npos) << tool.out;
    ASSERT_NE(original.out.find("nested "), std::string::npos) << "the program runs to its end";
    ASSERT_TRUE(ranCleanly(withDefault)) << withDefault.describe();
    EXPECT_EQ(withDefault.out, original.out);
    ASSERT_TRUE(ranCleanly(verifyAll))
        << "every rewritten class must pass the verifier: " << verifyAll.describe();
    EXPECT_EQ(verifyAll.out, original.out);
    EXPECT_EQ(readAll(work / "all.log"), readAll(work / "default.log"))
        << "both verifiers run the same calls";
}

// The fixtures are what they claim: version-61 classes whose rewritten methods still carry their frames
// and local-variable tables, now in the rebuilt form.
TEST_F(ModernFixtures, RewrittenClassesKeepVersionFramesAndLocals) {
    ASSERT_TRUE(ranCleanly(tool));
    long frames = 0, locals = 0, methods = 0;
    std::set<std::string> changed;
    for (const fs::path& rel : classFiles(work / "fix")) {
        Bytes before = readBytes(work / "fix" / rel), after = readBytes(work / "out" / rel);
        // The size check guards the index below: bytes 6 and 7 of a class file hold the big-endian
        // major version, and 61 fits in the low byte.
        ASSERT_GE(before.size(), 8u);
        EXPECT_EQ(before[7], 61) << rel;
        ASSERT_GE(after.size(), 8u) << rel;
        EXPECT_EQ(after[7], 61) << rel;
        JB_ClassInfo in(static_cast<long>(before.size()), reinterpret_cast<char*>(before.data()), true);
        JB_ClassInfo out(static_cast<long>(after.size()), reinterpret_cast<char*>(after.data()), true);
        JB_Enumeration* e = in.getMethods();
        while (e->hasMoreElements()) {
            JB_MethodInfo* m = static_cast<JB_MethodInfo*>(e->nextElement());
            if (!m->hasCode()) continue;
            // Overloads share a name, so the lookup needs the descriptor as well.
            JB_MethodInfo* w = out.findMethod(m->getName(), m->getSignature());
            ASSERT_NE(w, nullptr) << rel << " " << m->getName();
            ++methods;
            // Names are gathered in list order with repeats, so a dropped, added, doubled or
            // reordered attribute makes the comparison fail.
            std::vector<std::string> namesIn, namesOut;
            for (auto* n = m->getCode()->getCodeAttributes().getFirstNode(); n;
                 n = static_cast<JB_LinkList::Node*>(n->next))
                namesIn.push_back(static_cast<JB_Attribute*>(n->data)->getName());
            for (auto* n = w->getCode()->getCodeAttributes().getFirstNode(); n;
                 n = static_cast<JB_LinkList::Node*>(n->next))
                namesOut.push_back(static_cast<JB_Attribute*>(n->data)->getName());
            EXPECT_EQ(namesOut, namesIn) << rel << " " << m->getName();
            for (auto& s : namesIn) {
                // Each comparison adds 0 or 1. The counts are taken from the input's names and
                // hold for the written method through the equality check above.
                frames += s == "StackMapTable";
                locals += s == "LocalVariableTable";
            }
            // Only the bare method name is kept, so "<init>" stands for a constructor of any of
            // the classes whose code grew.
            if (w->getCode()->getCodeLength() > m->getCode()->getCodeLength()) changed.insert(m->getName());
        }
    }
    // These lower bounds keep the test from passing on an empty or nearly empty set of fixtures.
    EXPECT_GT(methods, 50);
    EXPECT_GT(frames, 15) << "loops, switches, handlers and merges carry frames";
    EXPECT_GT(locals, 40);
    EXPECT_TRUE(changed.count("halve") && changed.count("lambda$lambdas$0") && changed.count("<init>"));
}

// Compares the two records position by position, so order and repeats count, not just which lines
// occur.
TEST_F(ModernFixtures, RecordedLineStartsMatchTheJvmsOwnRecord) {
    ASSERT_TRUE(ranCleanly(oracle)) << oracle.describe();
    ASSERT_TRUE(ranCleanly(verifyAll));
    std::vector<std::string> recorded;
    // The log mixes enter, exit and line records; rfind with position 0 is a prefix test that
    // picks out the last kind.
    for (const std::string& l : lines(readAll(work / "all.log")))
        if (l.rfind("line ", 0) == 0) recorded.push_back(l);
    std::vector<std::string> expected = lines(readAll(work / "oracle.lines"));
    ASSERT_GT(expected.size(), 300u);
    // Equal sizes are asserted before the loop because it indexes recorded by positions of
    // expected. The loop stops at the first difference, as one lost line would shift all that
    // follow.
    ASSERT_EQ(recorded.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(recorded[i], expected[i]) << "line start #" << i;
}

// Replays the log on a stack: an enter pushes the method, an exit must name the one on top.
TEST_F(ModernFixtures, EntriesAndExitsPairUp) {
    ASSERT_TRUE(ranCleanly(verifyAll));
    // Only exits by athrow go unrecorded: the two methods that throw out of themselves may stay open.
    const std::map<std::string, long> throwers = {{"fix/Shapes$Rect.<init>(II)V", 1},
                                                  {"fix/Resources$Res.close()V", 1}};
    std::map<std::string, long> thrown;
    std::vector<std::string> stack;
    std::set<std::string> entered;
    for (const std::string& l : lines(readAll(work / "all.log"))) {
        if (l.rfind("enter ", 0) == 0) {
            stack.push_back(l.substr(6));
            entered.insert(l.substr(6));
        } else if (l.rfind("exit ", 0) == 0) {
            std::string m = l.substr(5);
            // Drops methods that left by an exception until the exiting one is on top. With run
            // below close, "exit run" pops close, counts it once in thrown and then matches run. A
            // method not listed in throwers stops the loop, and the assertion below reports it.
            while (!stack.empty() && stack.back() != m && throwers.count(stack.back())) {
                ++thrown[stack.back()];
                stack.pop_back();
            }
            ASSERT_FALSE(stack.empty()) << "exit without entry: " << m;
            ASSERT_EQ(stack.back(), m) << "an exit closes the innermost open entry";
            stack.pop_back();
        }
    }
    EXPECT_TRUE(stack.empty()) << "open at the end: " << (stack.empty() ? "" : stack.back());
    // Entries appear in thrown only when a method is dropped, so equality demands that each listed
    // method threw out of itself exactly once.
    EXPECT_EQ(thrown, throwers);
    // A log can balance while lacking some methods entirely, so a few particular ones are looked
    // up by name.
    for (const char* m :
         {"fix/Modern.lambda$lambdas$0(II)I", "fix/Shapes$Circle.r()D", "fix/Modern$1.run()V",
          "fix/ModernLoops.halve(I)I", "fix/Texts.hours(Lfix/Texts$Day;)I", "fix/Modern$Inner.twice()I"})
        EXPECT_TRUE(entered.count(m)) << m;
}

}  // namespace
