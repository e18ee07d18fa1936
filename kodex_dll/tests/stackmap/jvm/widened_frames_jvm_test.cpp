// Methods of about 30 KB at class version 52, with locals of many types and objects under construction
// on the stack across their conditionals: once a line call precedes every statement the conditionals
// no longer reach and are inverted around goto_w, which needs a derived stack-map frame at each
// fall-through. The rewritten classes pass -Xverify:all, print what the originals print, and record
// exactly the line starts the JVM reports for the originals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "jvm_run.h"
#include "zv_test/temp_directory.h"

namespace {

using namespace kodex_test;

// Locals of every kind (a String, a long, a double, arrays, a builder, a list) live across conditionals
// that each guard a call.
std::string framesSource() {
    std::ostringstream s;
    s << "package fix;\nimport java.util.*;\npublic class Frames {\n  int field = 3;\n"
      << "  static String text(int k) { return \"t\" + k; }\n"
      << "  long mix(String name, long l, double d, int[] arr, Object o, String[] names) {\n"
      << "    StringBuilder sb = new StringBuilder(name);\n    long acc = l;\n    int[][] grid = new "
         "int[2][2];\n"
      << "    List<String> list = new ArrayList<>();\n    for (int i = 0; i < arr.length; i++) {\n";
    for (int k = 0; k < 700; ++k)
        s << "      acc += arr[i] ^ " << k << "; if (acc == " << k
          << ") { sb.append(names[i % names.length]); list.add(text(" << k << ")); }\n";
    s << "      if (o != null && o.hashCode() == i) acc -= grid[0][1] + field;\n      d += acc;\n    }\n"
      << "    return acc + sb.length() + list.size() + (long) d;\n  }\n"
      << "  public static void main(String[] a) {\n    Frames f = new Frames();\n"
      << "    System.out.println(f.mix(\"n\", 7L, 1.5, new int[] {1, 2, 3, 4}, f, new String[] {\"a\", "
         "\"b\"}));\n"
      << "  }\n}\n";
    return s.str();
}

// A long conditional argument to this(...) (this is not yet initialized) and to new (the new object and
// its copy are on the stack, not yet initialized), one term per line.
std::string uninitializedSource() {
    std::ostringstream terms;
    for (int k = 0; k < 4300; ++k) terms << (k == 0 ? "" : "\n      + ") << "f(" << k << ")";
    std::ostringstream s;
    s << "package fix;\npublic class Uninit {\n  final int v;\n  static int f(int k) { return k * 31 % 7; }\n"
      << "  Uninit(int k) { this(k > 0 ? " << terms.str() << " : -1, 0); }\n"
      << "  Uninit(int a, int b) { v = a + b; }\n"
      << "  static Uninit make(int k) { return new Uninit(k > 1 ? " << terms.str() << " : -2, 1); }\n"
      << "  public static void main(String[] a) { System.out.println(new Uninit(3).v + \" \" + make(5).v); "
         "}\n}\n";
    return s.str();
}

struct Fixture {
    const char* className;
    std::string (*source)();
};

const Fixture kFixtures[] = {{"Frames", framesSource}, {"Uninit", uninitializedSource}};

TEST(WidenedFrames, RewrittenClassesVerifyRunAndRecordEveryLine) {
    zv_test::TempDirectory work("kodex-widened");
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.className);
        const std::string src = work / (std::string("src/fix/") + f.className + ".java");
        ASSERT_TRUE(work.writeFile(std::string("src/fix/") + f.className + ".java", f.source()));
        const std::string javac = fs::path(KODEX_JAVA).parent_path().string() + "/javac";
        // The long expressions nest deeply in javac's trees.
        auto compiled = zv_test::runProcess(
            {javac, "-J-Xss64m", "--release", "8", "-g", "-nowarn", "-d", work / "classes", src}, 180000);
        ASSERT_TRUE(ranCleanly(compiled)) << compiled.describe();
    }
    auto rewritten = instrumentForRecorder(work / "classes", work / "out");
    ASSERT_TRUE(ranCleanly(rewritten)) << rewritten.describe();
    EXPECT_EQ(rewritten.err, "") << "every method is rewritten";
    const std::string recorder = std::string(KODEX_JVM17_DIR) + "/rec";
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.className);
        const std::string main = std::string("fix.") + f.className;
        const std::string oracle = work / (std::string(f.className) + ".oracle");
        const std::string log = work / (std::string(f.className) + ".log");
        auto original = runJava({"-Xverify:all"}, work / "classes", {main}, oracle);
        ASSERT_TRUE(ranCleanly(original)) << original.describe();
        auto ran = runJava({"-Xverify:all", "-Drecorder.out=" + log}, work / "out" + ":" + recorder, {main});
        ASSERT_TRUE(ranCleanly(ran)) << "the widened methods must verify: " << ran.describe();
        EXPECT_EQ(ran.out, original.out);
        std::vector<std::string> recorded;
        for (const std::string& l : zv_test::lines(zv_test::readText(log)))
            if (l.rfind("line ", 0) == 0) recorded.push_back(l);
        const std::vector<std::string> expected = zv_test::lines(zv_test::readText(oracle));
        ASSERT_GT(expected.size(), 1000u);
        EXPECT_EQ(recorded, expected);
    }
}

}  // namespace
