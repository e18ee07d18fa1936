// The kodex program as people run it: its output lines and exit statuses over the corpus, a jar of it,
// a directory holding one broken class, and its answer to each damaged class of the regression set.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "JB_ClassInfo.h"
#include "JB_Code.h"
#include "JB_Instruction.h"
#include "JB_MethodInfo.h"
#include "class_file_builder.h"
#include "damaged_classes.h"
#include "zv_test/process_run.h"
#include "zv_test/temp_directory.h"
#include "zv_test/text_file.h"

namespace {

// The tool takes a target as class with dots, method, colon and descriptor. The entry and exit
// targets take a String, the line target an int; the tests below tell the calls apart by that.
const char kEntry[] = "rec.R.enter:(Ljava/lang/String;)V";
const char kExit[] = "rec.R.exit:(Ljava/lang/String;)V";
const char kLine[] = "rec.R.line:(I)V";

// The arguments are taken by value so that the program's path can be put in front of them.
zv_test::ProcessResult kodex(std::vector<std::string> args) {
    args.insert(args.begin(), KODEX_TOOL);
    return zv_test::runProcess(args);
}

// The tool ends its output with the summary, after the lines about single classes. Empty output
// gives an empty string, because back() on an empty vector is undefined.
std::string lastLine(const std::string& s) {
    const std::vector<std::string> all = zv_test::lines(s);
    return all.empty() ? "" : all.back();
}

bool writeClass(const zv_test::TempDirectory& dir, const std::string& name, const std::vector<char>& bytes) {
    // Built from a pair of iterators, so zero bytes in the class are kept; a construction from a
    // plain char pointer would stop at the first one.
    return dir.writeFile(name, std::string(bytes.begin(), bytes.end()));
}

TEST(KodexTool, RoundtripCountsTheCorpusAndSucceeds) {
    const auto r = kodex({"roundtrip", KODEX_CORPUS_DIR});
    EXPECT_EQ(r.status, 0) << r.describe();
    // Six classes, the one with invokedynamic among them; javac's attribute order needs no move
    // except where SourceFile is not first.
    const std::string summary = lastLine(r.out);
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // a prefix. The number of identical classes is left open, since it depends on the attribute
    // order javac chose.
    EXPECT_EQ(summary.rfind("classes 6 identical ", 0), 0u) << summary;
    EXPECT_NE(summary.find(" differ 0 rejected 0"), std::string::npos) << summary;
}

TEST(KodexTool, JarGivesTheSameCountsAsItsDirectory) {
    const auto dir = kodex({"roundtrip", KODEX_CORPUS_DIR});
    const auto jar = kodex({"roundtrip", KODEX_CORPUS_JAR});
    EXPECT_EQ(jar.status, 0) << jar.describe();
    // The whole summary line is compared, so a class that the jar reader skipped or judged
    // differently would show in one of the counts.
    EXPECT_EQ(lastLine(jar.out), lastLine(dir.out));
}

TEST(KodexTool, CheckNamesTheRejectedClassAndFails) {
    zv_test::TempDirectory dir("kodex-tool");
    Bytes good = readClassFile(std::string(KODEX_CORPUS_DIR) + "/Walker.class");
    Bytes bad = good;
    // One byte behind the end is enough to have the class rejected, although everything before it
    // is well formed.
    bad.push_back(0);
    ASSERT_TRUE(writeClass(dir, "Good.class", std::vector<char>(good.begin(), good.end())));
    ASSERT_TRUE(writeClass(dir, "Bad.class", std::vector<char>(bad.begin(), bad.end())));
    const auto r = kodex({"check", dir.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(dir / "Bad.class" + ": "), std::string::npos) << r.out;
    // A valid class gets no line of its own; it appears only in the summary's count.
    EXPECT_EQ(r.out.find("Good.class"), std::string::npos) << r.out;
    EXPECT_EQ(lastLine(r.out), "classes 2 valid 1 rejected 1");
    const auto one = kodex({"check", dir / "Good.class"});
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(lastLine(one.out), "classes 1 valid 1 rejected 0");
    // A rejected class is not a difference: roundtrip still succeeds.
    const auto rt = kodex({"roundtrip", dir.path()});
    EXPECT_EQ(rt.status, 0);
    EXPECT_EQ(lastLine(rt.out), "classes 2 identical 1 reordered 0 differ 0 rejected 1");
}

TEST(KodexTool, PrintShowsTheLibrarysView) {
    const auto r = kodex({"print", std::string(KODEX_CORPUS_DIR) + "/Walker.class"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("public interface abstract corpus/Walker extends java/lang/Object {\n", 0), 0u)
        << r.out;
    EXPECT_NE(r.out.find("\tpublic abstract walk [(JD)V]\n"), std::string::npos) << r.out;
}

TEST(KodexTool, UnknownCommandOrMissingPathIsAUsageError) {
    EXPECT_EQ(kodex({"frobnicate", "x"}).status, 2);
    EXPECT_EQ(kodex({"check"}).status, 2);
    // Status 2 stands for a command line that cannot be used. Here the command line is in order
    // and only the path does not exist, which gives 1 like any other failed check.
    EXPECT_EQ(kodex({"check", "/nonexistent/path.class"}).status, 1);
}

// ---- the damaged classes ----

// Opcodes and first operands of one method's instructions in a class file.
std::vector<std::pair<int, long>> instructionsOf(std::vector<char> bytes, const char* method) {
    // Stays empty when the class is rejected, the method is missing or it has no code. Callers
    // must read an empty result as a failure, not as a method without instructions.
    std::vector<std::pair<int, long>> out;
    JB_ClassInfo model(static_cast<long>(bytes.size()), bytes.data(), false);
    if (!model.isValid()) return out;
    JB_MethodInfo* m = model.findMethod(method);
    if (m == nullptr || !m->hasCode()) return out;
    // The nodes belong to the model, which ends with this function, so opcodes and operands are
    // copied out as plain numbers.
    for (JB_LinkList::Node* n = m->getCode()->getInstructionList().getFirstNode(); n != nullptr;
         n = static_cast<JB_LinkList::Node*>(n->next)) {
        const JB_Instruction* i = static_cast<const JB_Instruction*>(n->data);
        // Operands are numbered from 1. The sign matters for the value: a bipush of -1 read as
        // unsigned would come out as 255.
        const bool signedFirst = i->getNumOperand() > 0 && i->isSignedOperand(1);
        const long operand = i->getNumOperand() == 0 ? 0
                             : signedFirst           ? i->getSignedOperand(1)
                                                     : static_cast<long>(i->getUnsignedOperand(1));
        out.push_back({i->getOpcode(), operand});
    }
    return out;
}

struct DamagedAnswer {
    const char* name;
    const char* checkSays;       // in the rejection line; null: the class is valid
    const char* instrumentSays;  // in a note on standard error; null: no note
    // Whether the summary counts the class as instrumented. It can be true together with a note,
    // when only one method was left unchanged.
    bool instrumented;
};

// The two commands judge separately. code-past-end is rejected by check and still counts as
// instrumented, because only its method m is left alone. max-stack-65535 passes check and still
// draws a note.
const DamagedAnswer kDamagedAnswers[] = {
    {"class-name-not-text", "does not lead to a Utf8",
     "class copied unchanged: the class has no readable name", false},
    {"line-entry-after-wide", nullptr, nullptr, true},
    {"unsorted-lines", nullptr, nullptr, true},
    {"max-stack-65535", nullptr,
     "method t/Fixture.full()V left unchanged: max stack 65535 leaves no room for the pushes", true},
    {"code-past-end", "method m: in.getPosition() + n <= in.getBufferLength()",
     "method t/Fixture.m()V left unchanged: in.getPosition() + n <= in.getBufferLength()", true},
    {"illegal-utf8", "illegal modified UTF-8 in constant", nullptr, true},
    {"exceptions-too-long", "Exceptions attribute length 6 disagrees with its contents", nullptr, true},
    {"two-signatures", "more than one Signature attribute", nullptr, true},
};

const kodex_test::DamagedClass* damagedClass(const char* name) {
    for (const kodex_test::DamagedClass& d : kodex_test::damagedClasses())
        if (std::string(d.name) == name) return &d;
    return nullptr;
}

TEST(KodexTool, DamagedClassesGetTheirOwnAnswers) {
    // Equal sizes, together with the lookup by name below, make sure that a damaged class added to
    // the set without an answer here fails the test.
    ASSERT_EQ(sizeof kDamagedAnswers / sizeof kDamagedAnswers[0], kodex_test::damagedClasses().size());
    for (const DamagedAnswer& a : kDamagedAnswers) {
        SCOPED_TRACE(a.name);
        const kodex_test::DamagedClass* d = damagedClass(a.name);
        ASSERT_NE(d, nullptr);
        zv_test::TempDirectory dir("kodex-damaged");
        ASSERT_TRUE(writeClass(dir, "in/t/Fixture.class", d->build()));
        const auto check = kodex({"check", dir / "in"});
        if (a.checkSays == nullptr) {
            EXPECT_EQ(check.status, 0) << check.out;
        } else {
            EXPECT_EQ(check.status, 1);
            EXPECT_NE(check.out.find(a.checkSays), std::string::npos) << check.out;
        }
        const auto run = kodex(
            {"instrument", "--entry", kEntry, "--exit", kExit, "--line", kLine, dir / "in", dir / "out"});
        // A process ended by a signal has no exit status of its own, so the test asks for a normal
        // exit as well as for status 0.
        EXPECT_TRUE(run.exited && run.status == 0) << run.describe();
        if (a.instrumentSays != nullptr) {
            EXPECT_NE(run.err.find(a.instrumentSays), std::string::npos) << run.err;
        } else {
            // Looks for the prefix that notes carry instead of asking for an empty stream, because
            // the library may print check messages of its own there.
            EXPECT_EQ(run.err.find("kodex instrument:"), std::string::npos) << run.err;
        }
        EXPECT_EQ(lastLine(run.out).rfind(
                      a.instrumented ? "classes 1 instrumented 1" : "classes 1 instrumented 0", 0),
                  0u)
            << run.out;
        // Whatever was written is a class the library reads back whole.
        const auto again = kodex({"check", dir / "out"});
        // Claimed only for inputs that check accepted in the first place; for the others the
        // second answer is not judged.
        if (a.checkSays == nullptr) {
            EXPECT_EQ(again.status, 0) << again.out;
        }
    }
}

std::vector<char> instrumented(const char* name, zv_test::TempDirectory& dir) {
    const kodex_test::DamagedClass* d = damagedClass(name);
    if (d == nullptr || !writeClass(dir, "in/t/Fixture.class", d->build())) return {};
    // Without --exit the added calls are those for entry and lines only. The status is not looked
    // at here, since the callers judge the class that was written.
    kodex({"instrument", "--entry", kEntry, "--line", kLine, dir / "in", dir / "out"});
    const std::string text = zv_test::readText(dir / "out/t/Fixture.class");
    return std::vector<char>(text.begin(), text.end());
}

TEST(KodexTool, ALineEntryAfterAWidePrefixGetsNoCallInsideTheInstruction) {
    zv_test::TempDirectory dir("kodex-wide");
    const auto code = instructionsOf(instrumented("line-entry-after-wide", dir), "m");
    ASSERT_FALSE(code.empty());
    // Adding 1 to k instead of subtracting 1 from the unsigned size keeps the bound right for an
    // empty list too, and leaves every k with a neighbour to look at.
    for (size_t k = 0; k + 1 < code.size(); ++k) {
        // The prefix and the instruction it widens are separate elements of the list, so a call
        // put between them would show up as the prefix's neighbour. Opcode 21 is iload.
        if (code[k].first == OPC_WIDE) {
            EXPECT_EQ(code[k + 1].first, 21) << "the prefix keeps its iload";
        }
    }
    int lineCalls = 0;
    // A line number is pushed with bipush, while the entry call pushes a String, so each bipush
    // stands for one line call.
    for (const auto& i : code) lineCalls += i.first == OPC_BIPUSH;
    EXPECT_EQ(lineCalls, 2) << "lines 10 and 12 start instructions; line 11 starts inside one";
}

TEST(KodexTool, AnUnsortedLineTableGetsEveryCallWithItsLine) {
    zv_test::TempDirectory dir("kodex-unsorted");
    const auto code = instructionsOf(instrumented("unsorted-lines", dir), "m");
    std::vector<long> lines;
    for (const auto& i : code)
        if (i.first == OPC_BIPUSH) lines.push_back(i.second);
    // The list is in code order and holds the pushed line numbers. It comes out as 1 to 4 however
    // the entries of the table were ordered.
    EXPECT_EQ(lines, (std::vector<long>{1, 2, 3, 4}));
}

// Each method adds its name's Utf8 and String: 30000 of them cannot fit, and the note says so.
TEST(KodexTool, AClassWhoseCallsOverflowThePoolIsRefusedWithTheReason) {
    ClassFileBuilder b;
    // Every method is public static without arguments and consists of a single return, so it needs
    // neither stack nor locals. The names alone take about 30000 positions; two more for each
    // method would lead to about 90000, far past the limit of 65535.
    for (int k = 0; k < 30000; ++k) b.method(0x0009, "m" + std::to_string(k), "()V", 0, 0, Bytes{177});
    zv_test::TempDirectory dir("kodex-many");
    ASSERT_TRUE(writeClass(dir, "in/t/Fixture.class", b.bytes()));
    const auto run = kodex({"instrument", "--entry", kEntry, dir / "in", dir / "out"});
    // Refusing a class is not a failed run: the class is copied and the status stays 0.
    EXPECT_EQ(run.status, 0) << run.describe();
    EXPECT_NE(
        run.err.find("class copied unchanged: the calls would take the constant pool past 65535 entries"),
        std::string::npos)
        << run.err;
}

// ---- several threads ----

TEST(KodexTool, JobsMustBeAPlainNumberFromOneUp) {
    // None of these may be read loosely: 4x is not 4, -1 must not turn into a huge unsigned
    // number, and 257 shows that there is an upper limit too.
    for (const char* jobs : {"0", "-1", "x", "4x", "", "257"})
        EXPECT_EQ(kodex({"instrument", "--jobs", jobs, KODEX_CORPUS_DIR, "/nonexistent/out"}).status, 2)
            << "--jobs " << jobs;
    // As the last argument, --jobs has no value behind it; that has to be a usage error, not a
    // read past the end of the arguments.
    EXPECT_EQ(kodex({"instrument", KODEX_CORPUS_DIR, "/nonexistent/out", "--jobs"}).status, 2);
}

// The notes on standard error in order; the library's own check messages (printed as they happen, on
// whichever thread) are left out.
std::vector<std::string> notesOf(const std::string& err) {
    std::vector<std::string> notes;
    const std::string tag = "kodex instrument: ";
    // Each search resumes behind the tag just found, so the loop moves forward. If the last line
    // has no newline, find gives npos, and npos - at is still large enough for substr to take the
    // rest.
    for (size_t at = err.find(tag); at != std::string::npos; at = err.find(tag, at + tag.size()))
        notes.push_back(err.substr(at, err.find('\n', at) - at));
    return notes;
}

std::vector<std::pair<std::string, std::string>> filesUnder(const std::string& root) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        // Paths are kept relative to the root so that two output trees under different directories
        // can compare equal.
        files.emplace_back(std::filesystem::relative(e.path(), root).string(),
                           zv_test::readText(e.path().string()));
    }
    // The iteration order of a directory is unspecified, so both lists are sorted before anyone
    // compares them.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(KodexTool, FourJobsWriteAndSayWhatOneJobDoes) {
    zv_test::TempDirectory dir("kodex-jobs");
    for (const auto& e : std::filesystem::directory_iterator(KODEX_CORPUS_DIR)) {
        const Bytes b = readClassFile(e.path().string());
        ASSERT_TRUE(writeClass(dir, "in/corpus/" + e.path().filename().string(),
                               std::vector<char>(b.begin(), b.end())));
    }
    // Each damaged class a few times over, so notes come from every thread.
    for (int copy = 0; copy < 4; ++copy)
        for (const kodex_test::DamagedClass& d : kodex_test::damagedClasses())
            ASSERT_TRUE(writeClass(dir, "in/d" + std::to_string(copy) + "/" + d.name + ".class", d.build()));
    const auto one = kodex({"instrument", "--entry", kEntry, "--exit", kExit, "--line", kLine, "--jobs", "1",
                            dir / "in", dir / "out1"});
    const auto four = kodex({"instrument", "--entry", kEntry, "--exit", kExit, "--line", kLine, "--jobs", "4",
                             dir / "in", dir / "out4"});
    EXPECT_EQ(one.status, 0) << one.describe();
    EXPECT_EQ(four.status, one.status) << four.describe();
    EXPECT_EQ(four.out, one.out);
    const std::vector<std::string> notes = notesOf(one.err);
    // Three of the damaged classes lead to a note: class-name-not-text, max-stack-65535 and
    // code-past-end. Four copies of each give at least 12.
    EXPECT_GE(notes.size(), 4u * 3u) << one.err;
    // Compares the order as well as the texts, so notes must come out in the order of the inputs
    // and not as the threads finish.
    EXPECT_EQ(notesOf(four.err), notes);
    const auto files = filesUnder(dir / "out1");
    // Every input has an output, including classes copied unchanged: 6 from the corpus and 4
    // copies of each damaged class, with eight of those 38 in all.
    EXPECT_EQ(files.size(), 6u + 4u * kodex_test::damagedClasses().size());
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing the binary contents of
    // all the files.
    EXPECT_TRUE(filesUnder(dir / "out4") == files) << "the outputs differ";
    // A jar goes the same way: its classes are read in order and written together at the end.
    const auto jarOne =
        kodex({"instrument", "--entry", kEntry, "--jobs", "1", KODEX_CORPUS_JAR, dir / "one.jar"});
    const auto jarFour =
        kodex({"instrument", "--entry", kEntry, "--jobs", "4", KODEX_CORPUS_JAR, dir / "four.jar"});
    EXPECT_EQ(jarOne.status, 0) << jarOne.describe();
    EXPECT_EQ(jarFour.out, jarOne.out);
    const auto check = kodex({"check", dir / "four.jar"});
    EXPECT_EQ(check.status, 0) << check.describe();
}

// Files are read on the workers; one that cannot be read is still named in its place and fails the run.
TEST(KodexTool, AnUnreadableClassFileIsNamedWhateverTheJobs) {
    zv_test::TempDirectory dir("kodex-unreadable");
    const Bytes b = readClassFile(std::string(KODEX_CORPUS_DIR) + "/Walker.class");
    ASSERT_TRUE(writeClass(dir, "in/a/Walker.class", std::vector<char>(b.begin(), b.end())));
    ASSERT_TRUE(writeClass(dir, "in/c/Walker.class", std::vector<char>(b.begin(), b.end())));
    dir.makeDirectories("in/b");
    // A link to a missing target is listed like any file but cannot be opened. Unlike removed read
    // permission, this also holds when the tests run as root. Its directory sorts between a and c,
    // so a readable class lies on either side.
    std::filesystem::create_symlink(dir / "nowhere", dir / "in/b/Gone.class");
    for (const char* jobs : {"1", "4"}) {
        const auto r = kodex({"instrument", "--jobs", jobs, dir / "in", dir / (std::string("out") + jobs)});
        EXPECT_EQ(r.status, 1) << r.describe();
        // The whole of standard error is compared, so the message must appear exactly once and
        // with nothing around it, for one thread as for four.
        EXPECT_EQ(r.err, "kodex: cannot read " + dir / "in/b/Gone.class" + "\n") << "--jobs " << jobs;
        // One unreadable file does not stop the run: the two readable classes are still processed,
        // and the missing one is not part of the class count.
        EXPECT_EQ(lastLine(r.out).rfind("classes 2 instrumented 2 unchanged 0 ", 0), 0u) << r.out;
    }
}

}  // namespace
