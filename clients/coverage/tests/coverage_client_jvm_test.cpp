// The coverage client in real JVMs, in both probe modes: a program with known counts (a static
// initialiser, a constructor, a loop at the top of a method, an untaken branch, an exception caught a
// frame up, a lambda, and a method two threads run) gives exactly those method and line counts; a
// program of records, sealed types, string switches and lambdas runs under -Xverify:all with the same
// output; classes loaded on eight threads at once are each counted; a directory that cannot be written
// leaves no file and says why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_run.h"
#include "coverage_file.h"
#include "zv_test/temp_directory.h"
#include "zv_test/text_file.h"

namespace {

using zv_client_test::filesIn;
using zvcoverage::CoverageClass;
using zvcoverage::CoverageFile;
using zvcoverage::CoverageMethod;

const std::string kSource = ZV_TEST_JAVA_SOURCES "/CoverageProgram.java";

// The main class and its arguments under the coverage client.
zv_test::ProcessResult runCovered(const std::string& out, const std::string& probes,
                                  const std::vector<std::string>& arguments,
                                  const std::vector<std::string>& jvmFlags = {}) {
    zv_test::JavaCommand run =
        zv_client_test::underClients("-zv_function=coverage,-zv_snapshot_dir=" + out +
                                         ",-zv_output_file=cov,-zv_coverage_probes=" + probes,
                                     ZV_TEST_CLASSES, arguments);
    run.jvmFlags = jvmFlags;
    return zv_test::runJava(run);
}

// The program run plainly and then under the coverage client, with the same flags: the outputs agree,
// no class goes uncounted, and *file is the snapshot.
void coveredLikePlain(const std::string& out, const std::string& probes,
                      const std::vector<std::string>& arguments, const std::vector<std::string>& jvmFlags,
                      CoverageFile* file) {
    zv_test::JavaCommand plain;
    plain.jvmFlags = jvmFlags;
    plain.classPath = ZV_TEST_CLASSES;
    plain.arguments = arguments;
    zv_test::ProcessResult expected = zv_test::runJava(plain);
    ASSERT_TRUE(expected.exited && expected.status == 0) << expected.describe();

    zv_test::ProcessResult ran = runCovered(out, probes, arguments, jvmFlags);
    ASSERT_TRUE(ran.exited && ran.status == 0) << ran.describe();
    EXPECT_EQ(ran.out, expected.out);
    EXPECT_EQ(ran.err.find("not counted"), std::string::npos) << ran.err;
    std::string why;
    ASSERT_TRUE(zvcoverage::readCoverageFile(out + "/cov.zvc", file, &why)) << why;
}

const CoverageMethod* methodOf(const CoverageFile& file, const std::string& cls, const std::string& name,
                               const std::string& descriptor) {
    for (const CoverageClass& c : file.classes) {
        if (c.name != cls) continue;
        for (const CoverageMethod& m : c.methods) {
            if (m.name == name && m.descriptor == descriptor) return &m;
        }
    }
    return nullptr;
}

// The hits of the line that carries the marker, in whichever method of the class holds it.
int64_t hitsAt(const CoverageFile& file, const std::string& marker) {
    int line = zv_test::markerLine(kSource, "// " + marker);
    for (const CoverageClass& c : file.classes) {
        if (c.name != "CoverageProgram") continue;
        for (const CoverageMethod& m : c.methods) {
            auto found = m.lineHits.find(line);
            if (found != m.lineHits.end()) return found->second;
        }
    }
    return -1;  // no line with code there
}

class CoverageModes : public ::testing::TestWithParam<const char*> {};

TEST_P(CoverageModes, KnownProgramGivesExactMethodAndLineCounts) {
    zv_test::TempDirectory out("coverage-client");
    zv_test::ProcessResult ran = runCovered(out.path(), GetParam(), {"CoverageProgram"});
    ASSERT_TRUE(ran.exited && ran.status == 0) << ran.describe();
    EXPECT_EQ(ran.out, "sum 100030\n") << "the program's own result is unchanged";
    EXPECT_EQ(ran.err.find("native probes need"), std::string::npos) << ran.err;
    ASSERT_EQ(filesIn(out.path()), std::vector<std::string>{"cov.zvc"}) << "one snapshot, nothing else";

    CoverageFile file;
    std::string why;
    ASSERT_TRUE(zvcoverage::readCoverageFile(out / "cov.zvc", &file, &why)) << why;

    struct MethodCase {
        const char* name;
        const char* descriptor;
        int64_t invocations;
    };
    const MethodCase methods[] = {
        {"<clinit>", "()V", 1},       {"<init>", "(I)V", 1},   {"plus", "(I)I", 3},
        {"countdown", "(I)I", 1},     {"classify", "(I)I", 1}, {"safeDivide", "(II)I", 2},
        {"divide", "(II)I", 2},       {"hot", "(I)I", 200000}, {"main", "([Ljava/lang/String;)V", 1},
        {"lambda$main$0", "(I)I", 4},
    };
    for (const MethodCase& c : methods) {
        const CoverageMethod* m = methodOf(file, "CoverageProgram", c.name, c.descriptor);
        ASSERT_NE(m, nullptr) << c.name << c.descriptor;
        EXPECT_EQ(m->invocations, c.invocations) << c.name << c.descriptor;
    }

    struct LineCase {
        const char* marker;
        int64_t hits;
        const char* why;
    };
    const LineCase lines[] = {
        {"@static", 1, "static initialiser"},
        {"@constructor", 1, "constructor"},
        {"@plus", 3, ""},
        {"@loop", 6, "the loop's head at offset 0: entered once, jumped back to five times"},
        {"@loopbody", 5, ""},
        {"@loopend", 1, ""},
        {"@never", 0, "a line with code that never ran is there with 0"},
        {"@always", 1, ""},
        {"@try", 2, ""},
        {"@caught", 1, "the handler's line, after an exception from the frame above"},
        {"@divide", 2, "the throwing line still started twice"},
        {"@lambda", 4, "lambda body"},
        {"@hot", 200000, "two threads, every hit kept"},
    };
    for (const LineCase& c : lines) EXPECT_EQ(hitsAt(file, c.marker), c.hits) << c.marker << " " << c.why;

    const CoverageMethod* countdown = methodOf(file, "CoverageProgram", "countdown", "(I)I");
    EXPECT_EQ(countdown->firstLine, zv_test::markerLine(kSource, "// @loop"));
    EXPECT_EQ(countdown->lineCount, 4) << "from the loop's head to the return, the closing brace included";
    for (const CoverageClass& c : file.classes)
        EXPECT_EQ(c.sourceFile, "CoverageProgram.java")
            << c.name << ": the class record names its source file";
}

TEST_P(CoverageModes, ModernClassesRunUnderFullVerificationWithUnchangedOutput) {
    zv_test::TempDirectory out("coverage-client");
    CoverageFile file;
    ASSERT_NO_FATAL_FAILURE(
        coveredLikePlain(out.path(), GetParam(), {"ModernProgram"}, {"-Xverify:all"}, &file));
    const CoverageMethod* code = methodOf(file, "ModernProgram", "code", "(Ljava/lang/String;)I");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->invocations, 3);
    const CoverageMethod* length = methodOf(file, "ModernProgram$Point", "length", "()I");
    ASSERT_NE(length, nullptr) << "a record's own method";
    EXPECT_EQ(length->invocations, 3);
}

// Eight threads with a loader each load the same classes at once, so they are rewritten side by side:
// every loader's copy is a class of its own in the snapshot, with its own exact counts.
TEST_P(CoverageModes, ClassesLoadedOnEightThreadsAtOnceAreEachCounted) {
    zv_test::TempDirectory out("coverage-client");
    CoverageFile file;
    ASSERT_NO_FATAL_FAILURE(
        coveredLikePlain(out.path(), GetParam(), {"ParallelLoading", ZV_TEST_CLASSES}, {}, &file));
    const std::string source = ZV_TEST_JAVA_SOURCES "/ParallelWorker.java";
    const int stepLine = zv_test::markerLine(source, "// @step");
    const int addLine = zv_test::markerLine(source, "// @add");
    struct Case {
        const char* cls;
        const char* method;
        const char* descriptor;
        int64_t invocations;  // in each copy
        int line;
        int64_t hits;
    };
    const Case cases[] = {
        {"ParallelWorker", "work", "(I)J", 1, stepLine, 999},
        {"ParallelWorker$Add", "apply", "(J)J", 333, addLine, 333},
        {"ParallelWorker$Twice", "apply", "(J)J", 333, 0, 0},
        {"ParallelWorker$Negate", "apply", "(J)J", 333, 0, 0},
    };
    for (const Case& c : cases) {
        int copies = 0;
        for (const CoverageClass& cls : file.classes) {
            if (cls.name != c.cls) continue;
            ++copies;
            const CoverageMethod* m = nullptr;
            for (const CoverageMethod& each : cls.methods)
                if (each.name == c.method && each.descriptor == c.descriptor) m = &each;
            ASSERT_NE(m, nullptr) << c.cls << "." << c.method;
            EXPECT_EQ(m->invocations, c.invocations) << c.cls << "." << c.method << ", copy " << copies;
            if (c.line != 0) {
                auto hits = m->lineHits.find(c.line);
                ASSERT_NE(hits, m->lineHits.end()) << c.cls << " line " << c.line;
                EXPECT_EQ(hits->second, c.hits) << c.cls << " line " << c.line << ", copy " << copies;
            }
        }
        EXPECT_EQ(copies, 8) << c.cls << ": one class per loader";
    }
}

INSTANTIATE_TEST_SUITE_P(Probes, CoverageModes, ::testing::Values("array", "native"));

TEST(CoverageClient, BesideTheProfilerNativeProbesGiveWayToArrayProbes) {
    // The profiler, loaded by the agent, loads the coverage client; it takes the method events first.
    zv_test::TempDirectory out("coverage-client");
    zv_test::ProcessResult ran = zv_test::runJava(zv_client_test::underClients(
        "-zv_function=performance,-zv_snapshot_dir=" + out.path() +
            ",-zv_output_file=cov,-zv_with=coverage,-zv_coverage_probes=native,-zv_bogus=1",
        ZV_TEST_CLASSES, {"CoverageProgram"}));
    ASSERT_TRUE(ran.exited && ran.status == 0) << ran.describe();
    EXPECT_NE(
        ran.err.find("zorvak coverage: native probes need the method and line events, which another client "
                     "takes; array probes are used\n"),
        std::string::npos)
        << ran.err;
    const std::string warning =
        "zorvak: option -zv_bogus=1 is known to neither the agent nor its clients; ignored\n";
    size_t first = ran.err.find(warning);
    EXPECT_NE(first, std::string::npos) << ran.err;
    EXPECT_EQ(ran.err.find(warning, first + 1), std::string::npos) << "two clients, one warning:\n"
                                                                   << ran.err;
    EXPECT_EQ(filesIn(out.path()), (std::vector<std::string>{"cov.zvc", "cov.zvp"}));
    CoverageFile file;
    std::string why;
    ASSERT_TRUE(zvcoverage::readCoverageFile(out / "cov.zvc", &file, &why)) << why;
    EXPECT_EQ(hitsAt(file, "@hot"), 200000);
    EXPECT_EQ(hitsAt(file, "@caught"), 1);
}

TEST(CoverageClient, AnUnwritableDirectoryLeavesNoFileAndSaysWhy) {
    // A directory below a plain file cannot be written, whoever runs the test.
    zv_test::TempDirectory parent("coverage-client");
    ASSERT_TRUE(parent.writeFile("plain", ""));
    zv_test::ProcessResult ran = runCovered(parent / "plain/out", "array", {"CoverageProgram"});
    ASSERT_TRUE(ran.exited && ran.status == 0) << ran.describe();
    EXPECT_EQ(ran.out, "sum 100030\n");
    EXPECT_NE(ran.err.find("zorvak coverage: the coverage snapshot was not written: no new file in " +
                           parent / "plain/out"),
              std::string::npos)
        << ran.err;
    EXPECT_EQ(filesIn(parent.path()), std::vector<std::string>{"plain"});
}

}  // namespace
