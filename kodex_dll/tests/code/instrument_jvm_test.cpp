// Instrumented classes in a real JVM under -Xverify:all: the program's output is unchanged, entries and
// exits balance, and the recorded line starts are exactly those a JVMTI agent sees in the original run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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

namespace fs = std::filesystem;

namespace {

const char kEntry[] = "'rec.Recorder.enter:(Ljava/lang/String;)V'";
const char kExit[] = "'rec.Recorder.exit:(Ljava/lang/String;)V'";
const char kLine[] = "'rec.Recorder.line:(I)V'";

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> readBytes(const fs::path& p) {
    std::string s = readAll(p);
    return std::vector<uint8_t>(s.begin(), s.end());
}

void writeBytes(const fs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Runs a shell command with a time limit; its standard output goes to the file out. Returns the status.
int run(const std::string& command, const fs::path& out) {
    std::string full = "timeout 120 " + command + " > '" + out.string() + "' 2> '" + out.string() + ".err'";
    return std::system(full.c_str());
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

void downgradeTree(const fs::path& dir) {
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().extension() == ".class")
            writeBytes(e.path(), kodex_test::ClassDowngrade(readBytes(e.path())).run());
}

class InstrumentedFixtures : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        work = fs::temp_directory_path() / ("kodex_jvm_" + std::to_string(::getpid()));
        fs::remove_all(work);
        fs::create_directories(work);
        fs::copy(fs::path(KODEX_JVM_DIR) / "fix", work / "fix", fs::copy_options::recursive);
        fs::copy(fs::path(KODEX_JVM_DIR) / "rec", work / "rec", fs::copy_options::recursive);
        downgradeTree(work / "fix");
        downgradeTree(work / "rec");
        const std::string java = std::string(KODEX_JAVA) + " -Xverify:all";
        originalStatus = run(java + " -cp '" + (work / "fix").string() + "' fix.Main", work / "original.out");
        oracleStatus = run(java + " -agentpath:" + KODEX_ORACLE + "=" + (work / "oracle.lines").string() +
                               " -cp '" + (work / "fix").string() + "' fix.Main",
                           work / "oracle.out");
        toolStatus =
            run(std::string(KODEX_TOOL) + " instrument --entry " + kEntry + " --exit " + kExit + " --line " +
                    kLine + " '" + (work / "fix").string() + "' '" + (work / "out").string() + "'",
                work / "tool.out");
        instrumentedStatus = run(java + " -Drecorder.out=" + (work / "recorder.log").string() + " -cp '" +
                                     (work / "out").string() + ":" + (work / "rec").string() + "' fix.Main",
                                 work / "instrumented.out");
    }
    static void TearDownTestSuite() {
        if (!::testing::Test::HasFailure()) fs::remove_all(work);
    }
    static fs::path work;
    static int originalStatus, oracleStatus, toolStatus, instrumentedStatus;
};

fs::path InstrumentedFixtures::work;
int InstrumentedFixtures::originalStatus, InstrumentedFixtures::oracleStatus,
    InstrumentedFixtures::toolStatus, InstrumentedFixtures::instrumentedStatus;

TEST_F(InstrumentedFixtures, ProgramOutputIsUnchanged) {
    ASSERT_EQ(originalStatus, 0) << readAll(work / "original.out.err");
    ASSERT_EQ(toolStatus, 0) << readAll(work / "tool.out.err");
    EXPECT_NE(readAll(work / "tool.out").find("unchanged 0"), std::string::npos)
        << readAll(work / "tool.out");
    ASSERT_EQ(instrumentedStatus, 0) << "the instrumented program must verify and run: "
                                     << readAll(work / "instrumented.out.err");
    std::string original = readAll(work / "original.out");
    EXPECT_FALSE(original.empty());
    EXPECT_EQ(readAll(work / "instrumented.out"), original);
}

TEST_F(InstrumentedFixtures, RecordedLineStartsMatchTheJvmsOwnRecord) {
    ASSERT_EQ(oracleStatus, 0) << readAll(work / "oracle.out.err");
    ASSERT_EQ(instrumentedStatus, 0);
    std::vector<std::string> recorded;
    for (const std::string& l : lines(readAll(work / "recorder.log")))
        if (l.rfind("line ", 0) == 0) recorded.push_back(l);
    std::vector<std::string> expected = lines(readAll(work / "oracle.lines"));
    ASSERT_GT(expected.size(), 1000u) << "the fixtures run thousands of line starts";
    ASSERT_EQ(recorded.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(recorded[i], expected[i]) << "line start #" << i;
}

TEST_F(InstrumentedFixtures, EntriesAndExitsBalance) {
    ASSERT_EQ(instrumentedStatus, 0);
    // Exits through athrow are not covered: only the method that throws out of itself may stay open.
    const std::string thrower = "fix/Nested.throwsOut(I)V";
    std::vector<std::string> stack;
    long enters = 0, exits = 0, thrown = 0;
    for (const std::string& l : lines(readAll(work / "recorder.log"))) {
        if (l.rfind("enter ", 0) == 0) {
            stack.push_back(l.substr(6));
            ++enters;
        } else if (l.rfind("exit ", 0) == 0) {
            std::string m = l.substr(5);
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
    EXPECT_EQ(thrown + static_cast<long>(stack.size()), 1) << "throwsOut(3) leaves by athrow exactly once";
    EXPECT_EQ(enters - exits, thrown + static_cast<long>(stack.size()));
}

// The switch fixtures put both kinds of switch at every padding (0 to 3 bytes).
TEST_F(InstrumentedFixtures, SwitchesSitAtEveryPadding) {
    std::vector<uint8_t> bytes = readBytes(work / "fix" / "fix" / "Switches.class");
    JB_ClassInfo cls(static_cast<long>(bytes.size()), reinterpret_cast<char*>(bytes.data()), true);
    std::set<int> table, lookup;
    JB_Enumeration* methods = cls.getMethods();
    while (methods->hasMoreElements()) {
        JB_MethodInfo* m = static_cast<JB_MethodInfo*>(methods->nextElement());
        if (!m->hasCode()) continue;
        for (JB_LinkList::Node* n = m->getCode()->getInstructionList().getFirstNode(); n;
             n = static_cast<JB_LinkList::Node*>(n->next)) {
            auto* i = static_cast<JB_Instruction*>(n->data);
            if (i->getOpcode() == OPC_TABLESWITCH)
                table.insert(static_cast<JB_InstructionSwitch*>(i)->getNumPadding());
            if (i->getOpcode() == OPC_LOOKUPSWITCH)
                lookup.insert(static_cast<JB_InstructionSwitch*>(i)->getNumPadding());
        }
    }
    EXPECT_EQ(table, (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(lookup, (std::set<int>{0, 1, 2, 3}));
}

TEST_F(InstrumentedFixtures, JarInJarOut) {
    ASSERT_EQ(instrumentedStatus, 0);
    fs::path jar = work / "fix.jar";
    ASSERT_EQ(
        run(std::string(KODEX_JAR) + " cf '" + jar.string() + "' -C '" + (work / "fix").string() + "' .",
            work / "jar.out"),
        0);
    fs::path outJar = work / "fix-instrumented.jar";
    ASSERT_EQ(run(std::string(KODEX_TOOL) + " instrument --entry " + kEntry + " --exit " + kExit +
                      " --line " + kLine + " '" + jar.string() + "' '" + outJar.string() + "'",
                  work / "jartool.out"),
              0)
        << readAll(work / "jartool.out.err");
    ASSERT_EQ(run(std::string(KODEX_JAVA) + " -Xverify:all -Drecorder.out=" + (work / "jar.log").string() +
                      " -cp '" + outJar.string() + ":" + (work / "rec").string() + "' fix.Main",
                  work / "jarrun.out"),
              0)
        << readAll(work / "jarrun.out.err");
    EXPECT_EQ(readAll(work / "jarrun.out"), readAll(work / "original.out"));
    EXPECT_EQ(readAll(work / "jar.log"), readAll(work / "recorder.log"));
}

// A loop of about 30 KB: its 16-bit branches (javac uses short ones below 32 KB) cannot reach across
// the body once a line call precedes every statement, so that method is left unchanged, the rest of the
// class is instrumented, and the class still verifies and runs.
TEST_F(InstrumentedFixtures, MethodNearTheLimitIsLeftUnchanged) {
    fs::path src = work / "big" / "big";
    fs::create_directories(src);
    std::ostringstream java;
    java
        << "package big;\npublic class Big {\n  static int f(int n) {\n    int s = 0;\n    while (n > 0) {\n";
    for (int k = 0; k < 3700; ++k) java << "      s += n ^ " << k << ";\n";
    java << "      n--;\n    }\n    return s;\n  }\n"
         << "  public static void main(String[] a) { System.out.println(f(3)); }\n}\n";
    std::ofstream(src / "Big.java") << java.str();
    fs::path classes = work / "big" / "classes";
    std::string javac = fs::path(KODEX_JAVA).parent_path().string() + "/javac";
    ASSERT_EQ(run(javac + " --release 7 -nowarn -Xlint:-options -g -d '" + classes.string() + "' '" +
                      (src / "Big.java").string() + "'",
                  work / "big.javac"),
              0)
        << readAll(work / "big.javac.err");
    downgradeTree(classes);
    std::vector<uint8_t> original = readBytes(classes / "big" / "Big.class");
    ASSERT_EQ(
        run(std::string(KODEX_TOOL) + " instrument --entry " + kEntry + " --exit " + kExit + " --line " +
                kLine + " '" + classes.string() + "' '" + (work / "big" / "out").string() + "'",
            work / "bigtool.out"),
        0);
    std::vector<uint8_t> written = readBytes(work / "big" / "out" / "big" / "Big.class");
    std::string notes = readAll(work / "bigtool.out.err");
    EXPECT_NE(notes.find("method big/Big.f(I)I left unchanged"), std::string::npos)
        << "a line on standard error names what was left unchanged: " << notes;
    ASSERT_EQ(
        run(std::string(KODEX_JAVA) + " -Xverify:all -Drecorder.out=" + (work / "big.log").string() +
                " -cp '" + (work / "big" / "out").string() + ":" + (work / "rec").string() + "' big.Big",
            work / "bigrun.out"),
        0)
        << readAll(work / "bigrun.out.err");
    EXPECT_FALSE(readAll(work / "bigrun.out").empty());
    EXPECT_NE(written, original) << "main is instrumented";
}

}  // namespace
