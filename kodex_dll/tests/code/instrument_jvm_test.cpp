// Instrumented classes in a real JVM under -Xverify:all: the program's output is unchanged, entries and
// exits balance, and the recorded line starts are exactly those a JVMTI agent sees in the original run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "JB_ClassInfo.h"
#include "JB_Code.h"
#include "JB_Instruction.h"
#include "JB_MethodInfo.h"
#include "class_downgrade.h"
#include "zv_test/java_run.h"
#include "zv_test/process_run.h"
#include "zv_test/text_file.h"

namespace fs = std::filesystem;

namespace {

// Each target is class, method and descriptor as the tool's options take them: entry and exit
// calls pass a String, line calls an int. The recorder's log shows them as lines beginning with
// "enter ", "exit " and "line ", which the tests below take apart.
const char kEntry[] = "rec.Recorder.enter:(Ljava/lang/String;)V";
const char kExit[] = "rec.Recorder.exit:(Ljava/lang/String;)V";
const char kLine[] = "rec.Recorder.line:(I)V";

std::string readAll(const fs::path& p) {
    return zv_test::readText(p.string());
}

std::vector<uint8_t> readBytes(const fs::path& p) {
    std::string s = readAll(p);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Truncation matters when a rewritten class is shorter than the old one, since old bytes would
// otherwise remain at its end. The stream closes on return, so the file is complete before another
// process reads it.
void writeBytes(const fs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Files are rewritten in place, which adds and removes no directory entries during the walk.
// Exceptions are not caught: unlike in a corpus of foreign jars, a fixture that cannot be
// converted must not silently disappear.
void downgradeTree(const fs::path& dir) {
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().extension() == ".class")
            writeBytes(e.path(), kodex_test::ClassDowngrade(readBytes(e.path())).run());
}

// java -Xverify:all over a class path, with the recorder's log file or the line oracle.
zv_test::ProcessResult runVerified(const std::string& classPath, const std::string& mainClass,
                                   const fs::path& recorderLog, const fs::path& oracleLines = fs::path()) {
    zv_test::JavaCommand java;
    java.java = KODEX_JAVA;
    java.jvmFlags = {"-Xverify:all"};
    // An empty path switches the option off, so with both paths empty the program runs plainly,
    // without recorder property or agent.
    if (!recorderLog.empty()) java.jvmFlags.push_back("-Drecorder.out=" + recorderLog.string());
    if (!oracleLines.empty()) {
        java.agent = KODEX_ORACLE;
        java.agentOptions = oracleLines.string();
    }
    java.classPath = classPath;
    java.arguments = {mainClass};
    java.timeoutSeconds = 120;
    return zv_test::runJava(java);
}

// kodex instrument with entry, exit and line calls from IN to OUT.
zv_test::ProcessResult instrument(const fs::path& in, const fs::path& out) {
    return zv_test::runProcess({KODEX_TOOL, "instrument", "--entry", kEntry, "--exit", kExit, "--line", kLine,
                                in.string(), out.string()},
                               120000);
}

bool ranCleanly(const zv_test::ProcessResult& r) {
    return r.exited && r.status == 0;
}

// Keeps the order and the "line " prefix, because the results are compared as whole strings with
// the oracle's lines. Entry and exit records are left out, as the oracle has no counterpart for
// them in that comparison.
std::vector<std::string> lineStarts(const std::string& log) {
    std::vector<std::string> out;
    for (const std::string& l : zv_test::lines(log))
        if (l.rfind("line ", 0) == 0) out.push_back(l);
    return out;
}

// The suite's setup does the costly work once: it downgrades the fixtures, runs them plainly and
// under the oracle, instruments them and runs the result. The tests share the four process results
// and the work directory, so they must only read these and put files of their own under new names.
// Setup asserts nothing about the processes, which is why each test that relies on a result first
// checks that it ran cleanly.
class InstrumentedFixtures : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        work = fs::temp_directory_path() / ("kodex_jvm_" + std::to_string(::getpid()));
        fs::remove_all(work);
        fs::create_directories(work);
        // Work on copies, because downgradeTree() overwrites the classes it is given.
        fs::copy(fs::path(KODEX_JVM_DIR) / "fix", work / "fix", fs::copy_options::recursive);
        fs::copy(fs::path(KODEX_JVM_DIR) / "rec", work / "rec", fs::copy_options::recursive);
        // The downgrade comes before the first run, so that the plain run, the oracle run and the
        // instrumenter all start from the same class bytes.
        downgradeTree(work / "fix");
        downgradeTree(work / "rec");
        const std::string fix = (work / "fix").string();
        original = runVerified(fix, "fix.Main", fs::path());
        // The oracle has a run of its own, which keeps the agent out of the run whose output
        // serves as the reference.
        oracle = runVerified(fix, "fix.Main", fs::path(), work / "oracle.lines");
        tool = instrument(work / "fix", work / "out");
        // The class path has work/out and the recorder but not work/fix, so a class missing from
        // the tool's output shows up as a failure instead of being loaded from the originals.
        instrumented = runVerified((work / "out").string() + ":" + (work / "rec").string(), "fix.Main",
                                   work / "recorder.log");
    }
    static void TearDownTestSuite() {
        if (!::testing::Test::HasFailure()) fs::remove_all(work);
    }
    static fs::path work;
    static zv_test::ProcessResult original, oracle, tool, instrumented;
};

// Static data members that are not inline need one definition outside the class.
fs::path InstrumentedFixtures::work;
zv_test::ProcessResult InstrumentedFixtures::original, InstrumentedFixtures::oracle,
    InstrumentedFixtures::tool, InstrumentedFixtures::instrumented;

TEST_F(InstrumentedFixtures, ProgramOutputIsUnchanged) {
    ASSERT_TRUE(ranCleanly(original)) << original.describe();
    ASSERT_TRUE(ranCleanly(tool)) << tool.describe();
    // An untouched class would pass the output comparison without testing anything, so the summary
    // has to report none.
    EXPECT_NE(tool.out.find("unchanged 0"), std::string::npos) << tool.out;
    ASSERT_TRUE(ranCleanly(instrumented))
        << "the instrumented program must verify and run: " << instrumented.describe();
    // Two empty outputs would also be equal.
    EXPECT_FALSE(original.out.empty());
    EXPECT_EQ(instrumented.out, original.out);
}

TEST_F(InstrumentedFixtures, RecordedLineStartsMatchTheJvmsOwnRecord) {
    ASSERT_TRUE(ranCleanly(oracle)) << oracle.describe();
    ASSERT_TRUE(ranCleanly(instrumented));
    std::vector<std::string> recorded = lineStarts(readAll(work / "recorder.log"));
    std::vector<std::string> expected = zv_test::lines(readAll(work / "oracle.lines"));
    // Guards against an oracle that recorded little or nothing, with which the comparison below
    // would prove nothing.
    ASSERT_GT(expected.size(), 1000u) << "the fixtures run thousands of line starts";
    ASSERT_EQ(recorded.size(), expected.size());
    // The equal sizes checked above keep both indexes in range. ASSERT ends the loop at the first
    // difference, since one missing record would shift all the later ones and report each of them.
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(recorded[i], expected[i]) << "line start #" << i;
}

TEST_F(InstrumentedFixtures, EntriesAndExitsBalance) {
    ASSERT_TRUE(ranCleanly(instrumented));
    // Exits through athrow are not covered: only the method that throws out of itself may stay open.
    const std::string thrower = "fix/Nested.throwsOut(I)V";
    // Holds the methods entered and not yet left, innermost last.
    std::vector<std::string> stack;
    long enters = 0, exits = 0, thrown = 0;
    for (const std::string& l : zv_test::lines(readAll(work / "recorder.log"))) {
        if (l.rfind("enter ", 0) == 0) {
            stack.push_back(l.substr(6));
            ++enters;
        } else if (l.rfind("exit ", 0) == 0) {
            std::string m = l.substr(5);
            // A method left by athrow writes no exit, so its entry is still on top when a caller
            // exits. After "enter A", "enter thrower", "exit A" the loop drops the thrower, counts
            // it and lets A match. If the thrower itself returns normally, its name equals m and
            // the loop does not run. Another method left open stops the loop and fails the check
            // below.
            while (!stack.empty() && stack.back() != m && stack.back() == thrower) {
                stack.pop_back();
                ++thrown;
            }
            ASSERT_FALSE(stack.empty()) << "exit without entry: " << m;
            ASSERT_EQ(stack.back(), m) << "exits must close the innermost open entry";
            stack.pop_back();
            ++exits;
        }
    }
    for (const std::string& open : stack) EXPECT_EQ(open, thrower) << "only athrow exits may stay open";
    EXPECT_GT(enters, 50);
    // A throw shows up in one of two ways: counted in the loop when a caller exits later, or still
    // on the stack when no exit follows. The sum covers both, and the last check ties it to the
    // surplus of entries over exits.
    EXPECT_EQ(thrown + static_cast<long>(stack.size()), 1) << "throwsOut(3) leaves by athrow exactly once";
    EXPECT_EQ(enters - exits, thrown + static_cast<long>(stack.size()));
}

// The switch fixtures put both kinds of switch at every padding (0 to 3 bytes).
TEST_F(InstrumentedFixtures, SwitchesSitAtEveryPadding) {
    // The first "fix" is the class path root, the second the package directory.
    std::vector<uint8_t> bytes = readBytes(work / "fix" / "fix" / "Switches.class");
    // The buffer is declared before the model built over it and so is destroyed after it.
    JB_ClassInfo cls(static_cast<long>(bytes.size()), reinterpret_cast<char*>(bytes.data()), true);
    std::set<int> table, lookup;
    JB_Enumeration* methods = cls.getMethods();
    while (methods->hasMoreElements()) {
        JB_MethodInfo* m = static_cast<JB_MethodInfo*>(methods->nextElement());
        // Abstract and native methods have no instruction list to walk.
        if (!m->hasCode()) continue;
        for (JB_LinkList::Node* n = m->getCode()->getInstructionList().getFirstNode(); n;
             n = static_cast<JB_LinkList::Node*>(n->next)) {
            auto* i = static_cast<JB_Instruction*>(n->data);
            // The opcode is tested before the cast because only switch instructions are
            // JB_InstructionSwitch objects and have padding.
            if (i->getOpcode() == OPC_TABLESWITCH)
                table.insert(static_cast<JB_InstructionSwitch*>(i)->getNumPadding());
            if (i->getOpcode() == OPC_LOOKUPSWITCH)
                lookup.insert(static_cast<JB_InstructionSwitch*>(i)->getNumPadding());
        }
    }
    // Sets drop repeats, so the fixture may hold several switches with the same padding; what
    // counts is that 0, 1, 2 and 3 each occur for both kinds.
    EXPECT_EQ(table, (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(lookup, (std::set<int>{0, 1, 2, 3}));
}

TEST_F(InstrumentedFixtures, JarInJarOut) {
    ASSERT_TRUE(ranCleanly(instrumented));
    fs::path jar = work / "fix.jar";
    // With -C and "." the entries start at the package directory, as they must for the jar to
    // serve as a class path root.
    auto packed = zv_test::runProcess({KODEX_JAR, "cf", jar.string(), "-C", (work / "fix").string(), "."});
    ASSERT_TRUE(ranCleanly(packed)) << packed.describe();
    fs::path outJar = work / "fix-instrumented.jar";
    auto rewritten = instrument(jar, outJar);
    ASSERT_TRUE(ranCleanly(rewritten)) << rewritten.describe();
    auto ran = runVerified(outJar.string() + ":" + (work / "rec").string(), "fix.Main", work / "jar.log");
    ASSERT_TRUE(ranCleanly(ran)) << ran.describe();
    EXPECT_EQ(ran.out, original.out);
    // The whole logs are compared, entries and exits included: going through a jar must not change
    // which calls are inserted or their order.
    EXPECT_EQ(readAll(work / "jar.log"), readAll(work / "recorder.log"));
}

// A loop of about 30 KB: once a line call precedes every statement its 16-bit branches (javac uses short
// ones below 32 KB) no longer reach across the body and are widened. The method verifies under
// -Xverify:all, and the line starts it records are exactly those the JVM reports for the original.
TEST_F(InstrumentedFixtures, MethodNearTheLimitIsWidenedAndRecordsItsLines) {
    fs::path src = work / "big" / "fix";
    fs::create_directories(src);
    std::ostringstream java;
    java
        << "package fix;\npublic class Big {\n  static int f(int n) {\n    int s = 0;\n    while (n > 0) {\n";
    // Each statement has a line of its own and, for k from 128 up, takes 8 bytes: two loads, a
    // three-byte sipush, ixor, iadd and a store. That makes about 29,600 bytes, within reach of a
    // 16-bit branch. A line call of sipush and invokestatic adds 6 bytes a statement, for about
    // 51,800: beyond the reach of 32,767 but below the 65,535 bytes a method may have. A change to
    // the count has to respect both limits.
    for (int k = 0; k < 3700; ++k) java << "      s += n ^ " << k << ";\n";
    java << "      if (s == n) s--;\n      n--;\n    }\n    return s;\n  }\n"
         << "  public static void main(String[] a) { System.out.println(f(3)); }\n}\n";
    std::ofstream(src / "Big.java") << java.str();
    fs::path classes = work / "big" / "classes";
    // Expects javac in the same directory as the java binary, so KODEX_JAVA must belong to a JDK.
    const std::string javac = fs::path(KODEX_JAVA).parent_path().string() + "/javac";
    // The -g option writes the line number tables that both the oracle and the line calls depend
    // on. Release 7 yields version 51 classes, which downgradeTree() then turns into version 49.
    auto compiled = zv_test::runProcess({javac, "--release", "7", "-nowarn", "-Xlint:-options", "-g", "-d",
                                         classes.string(), (src / "Big.java").string()},
                                        120000);
    ASSERT_TRUE(ranCleanly(compiled)) << compiled.describe();
    downgradeTree(classes);
    auto rewritten = instrument(classes, work / "big" / "out");
    ASSERT_TRUE(ranCleanly(rewritten)) << rewritten.describe();
    // Both streams are checked: standard output must count the class as instrumented, and standard
    // error must not report anything as left unchanged.
    EXPECT_EQ(rewritten.err.find("left unchanged"), std::string::npos) << rewritten.err;
    EXPECT_NE(rewritten.out.find("instrumented 1 unchanged 0"), std::string::npos) << rewritten.out;
    std::vector<uint8_t> written = readBytes(work / "big" / "out" / "fix" / "Big.class");
    // The model takes a pointer to writable char, hence the second copy of the bytes.
    std::vector<char> bytes(written.begin(), written.end());
    JB_ClassInfo model(static_cast<long>(bytes.size()), bytes.data(), false);
    // Stops here if the written class cannot be read back, before findMethod() is used on the
    // model.
    ASSERT_EQ(model.isValid(), 1);
    // Adds 1 for each goto_w. Conditional branches have no four-byte form in the JVM, so a far one
    // also needs a goto_w, which makes this opcode the sign of widening.
    long wide = 0;
    for (JB_LinkList::Node* n = model.findMethod("f")->getCode()->getInstructionList().getFirstNode(); n;
         n = static_cast<JB_LinkList::Node*>(n->next))
        wide += static_cast<JB_Instruction*>(n->data)->getOpcode() == OPC_GOTO_W;
    EXPECT_GT(wide, 0) << "the loop's branches are widened";

    // Here the oracle run on the uninstrumented class supplies both references, the program's
    // output and the line starts.
    auto oracleRun = runVerified(classes.string(), "fix.Big", fs::path(), work / "big.oracle");
    ASSERT_TRUE(ranCleanly(oracleRun)) << oracleRun.describe();
    auto ran = runVerified((work / "big" / "out").string() + ":" + (work / "rec").string(), "fix.Big",
                           work / "big.log");
    ASSERT_TRUE(ranCleanly(ran)) << ran.describe();
    EXPECT_EQ(ran.out, oracleRun.out);
    std::vector<std::string> expected = zv_test::lines(readAll(work / "big.oracle"));
    std::vector<std::string> recorded = lineStarts(readAll(work / "big.log"));
    // f(3) goes round the loop three times, so the 3700 statements alone account for 11,100 line
    // starts.
    ASSERT_GT(expected.size(), 3 * 3700u);
    ASSERT_EQ(recorded.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(recorded[i], expected[i]) << "line start #" << i;
}

}  // namespace
