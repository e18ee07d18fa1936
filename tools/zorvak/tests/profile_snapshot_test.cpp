// Reading profile snapshots into the flame graph model: threads below the root, frames named by the
// symbol table, totals as self plus children, either byte order; and broken trees refused each with
// its own line.
#include "profile_snapshot.h"

#include <gtest/gtest.h>

#include <functional>

#include "cct_section.h"
#include "snapshot_builder.h"
#include "zv_test/temp_directory.h"
#include "zv_test/text_file.h"

namespace {

using zvreport_test::CctSection;
using zvreport_test::RecordStream;
using zvreport_test::Section;

// Threads are written as methods of the pseudo class <thread>, so a tree node names a thread by
// method id just as it names code. The ids 100 and 101 are threads, 10 to 12 are methods of App,
// and the trees below refer to these numbers.
RecordStream symbols() {
    RecordStream s;
    s.snapshotTimes()
        .classRecord(1, "<thread>", "", 2)
        .method(100, 1, "main", "()")
        .method(101, 1, "worker <1>", "()")
        .classRecord(2, "com/example/App", "App.java", 3)
        .method(10, 2, "run", "()V")
        .method(11, 2, "work", "(I)V")
        .method(12, 2, "leaf", "()Ljava/lang/String;")
        .end(UT_TAG_SYMBOL_TABLE_END);
    return s;
}

// The members are node numbers, not method ids. The root is 1 and the nodes are numbered in the
// order they are added, so main is 2, run is 3 and the tree ends at 8. The expected error texts
// rely on this numbering.
struct Tree {
    CctSection cct;
    uint32_t main, run, work, leaf, again, worker;
};

// main: run (100) -> work (200) -> leaf (400) and a recursive work (50); worker: leaf (300).
Tree tree() {
    Tree t;
    t.main = t.cct.add(1, 100, 0);
    t.run = t.cct.add(t.main, 10, 100, 1);
    t.work = t.cct.add(t.run, 11, 200, 3);
    t.leaf = t.cct.add(t.work, 12, 400, 10);
    // Takes a node where add takes a method: the recursive node points back to work, and its name
    // is found through that node.
    t.again = t.cct.addRecursive(t.work, t.work, 50);
    t.worker = t.cct.add(1, 101, 0);
    t.cct.add(t.worker, 12, 300, 2);
    return t;
}

class ProfileSnapshot : public ::testing::Test {
  protected:
    // Each call writes a new file, numbered by files_, on which the expected title depends. The
    // endian word describes the tree section alone, so it must agree with the byte order of the
    // bytes passed in.
    std::string write(const std::vector<unsigned char>& cct, uint32_t endian,
                      const RecordStream& symbolStream = symbols()) {
        std::string path = dir_ / ("run" + std::to_string(++files_) + ".zvp");
        std::string error;
        EXPECT_TRUE(
            zvreport_test::writeSnapshot(path,
                                         {{UT_SECTION_SYMBOL_TABLE, "SymbolTable", symbolStream.bytes()},
                                          {UT_SECTION_CCT_NODE, "CCT Node", cct, endian},
                                          {UT_SECTION_LINE_INFO, "Line Info", {UT_TAG_LINE_INFO_END}},
                                          {UT_SECTION_VIEWER_INFO, "Viewer Info", {}}},
                                         &error))
            << error;
        return path;
    }

    zv_test::TempDirectory dir_{"zvp"};
    int files_ = 0;
};

const uint32_t kThisMachine = UT_GetEndian();  // the endian word of a section in this machine's order

// Turns each frame into one line so that a mismatch prints readably. The parent is an index into
// the same thread's frames, and the thread itself, which has none, shows a dash.
std::vector<std::string> describe(const zvreport::ProfileThread& thread) {
    std::vector<std::string> out;
    for (const zvreport::ProfileFrame& f : thread.frames) {
        std::string parent = f.parent == zvreport::ProfileFrame::kNoParent ? "-" : std::to_string(f.parent);
        out.push_back(f.name + " parent=" + parent + " calls=" + std::to_string(f.calls) +
                      " self=" + std::to_string(f.selfTime) + " total=" + std::to_string(f.totalTime));
    }
    return out;
}

TEST_F(ProfileSnapshot, ThreadsAndTheirFramesInEitherByteOrder) {
    Tree t = tree();
    for (bool foreign : {false, true}) {
        // The bytes and the endian word are switched together; 1 - kThisMachine relies on the two
        // orders being 0 and 1. Both rounds must give the same model.
        std::string path =
            write(foreign ? t.cct.foreign() : t.cct.bytes(), foreign ? 1 - kThisMachine : kThisMachine);
        // Bringing a foreign tree to this machine's order rewrites its bytes in memory, so the
        // file is compared before and after to show that none of this reaches the disk.
        std::string before = zv_test::readText(path);
        zvreport::ProfileModel model;
        std::string error;
        ASSERT_TRUE(zvreport::loadProfileSnapshot(path, &model, &error)) << error;
        EXPECT_EQ(model.title, "run" + std::to_string(files_) + ".zvp");
        EXPECT_GT(model.ticksPerSecond, 0);
        ASSERT_EQ(model.threads.size(), 2u);
        // Totals are built from the leaves upward: work has 200 + 400 + 50 = 650, run has 100 +
        // 650 = 750, and the thread adds nothing of its own. Parents come before their children,
        // as the indices show.
        EXPECT_EQ(describe(model.threads[0]),
                  (std::vector<std::string>{"main parent=- calls=1 self=0 total=750",
                                            "com.example.App.run() parent=0 calls=1 self=100 total=750",
                                            "com.example.App.work(int) parent=1 calls=3 self=200 total=650",
                                            "com.example.App.leaf() parent=2 calls=10 self=400 total=400",
                                            "com.example.App.work(int) parent=2 calls=1 self=50 total=50"}))
            << (foreign ? "foreign" : "native");
        EXPECT_EQ(describe(model.threads[1]),
                  (std::vector<std::string>{"worker <1> parent=- calls=1 self=0 total=300",
                                            "com.example.App.leaf() parent=0 calls=2 self=300 total=300"}));
        EXPECT_EQ(zv_test::readText(path), before) << "reading never changes the user's file";
    }
}

struct Breakage {
    const char* what;
    std::function<void(Tree&)> change;
    const char* error;
};

TEST_F(ProfileSnapshot, BrokenTreesAreRefusedEachWithItsOwnLine) {
    // New nodes are number 9 because the sound tree has 8. In the loop case leaf is made to lead
    // back to run, which is node 3 and already visited, so the walk must notice the repeat to end
    // at all.
    const Breakage kCases[] = {
        {"more nodes than the section holds", [](Tree& t) { t.cct.setNodeCount(50); },
         "CCT Node: the section does not hold the 50 nodes its header names, or the root 1 is not one"},
        {"root beyond the nodes", [](Tree& t) { t.cct.setRoot(90); },
         "CCT Node: the section does not hold the 8 nodes its header names, or the root 90 is not one"},
        {"root with a method", [](Tree& t) { t.cct.setRoot(t.main); },
         "CCT Node: the root names method 100, not 0"},
        {"a method where a thread belongs", [](Tree& t) { t.cct.add(1, 10, 5); },
         "CCT Node: node 9 below the root names method 10, which is not a thread"},
        {"a method nobody named", [](Tree& t) { t.cct.add(t.leaf, 99, 5); },
         "CCT Node: node 9 names method 99, which the symbol table does not name"},
        {"a loop", [](Tree& t) { t.cct.setFirstChild(t.leaf, t.run); }, "CCT Node: node 3 is reached twice"},
        {"a link out of the tree", [](Tree& t) { t.cct.setFirstChild(t.leaf, 500); },
         "CCT Node: node 500 is outside the tree"},
    };
    for (const Breakage& c : kCases) {
        // A fresh tree for each case keeps one breakage from hiding or changing the next.
        Tree t = tree();
        c.change(t);
        zvreport::ProfileModel model;
        std::string error;
        EXPECT_FALSE(zvreport::loadProfileSnapshot(write(t.cct.bytes(), kThisMachine), &model, &error))
            << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST_F(ProfileSnapshot, CutOrUnusableSymbolTablesAreRefused) {
    RecordStream cut = symbols();
    // Dropping one byte damages only the end record; the symbols before it are still whole, yet
    // the table is refused.
    cut.truncate(cut.bytes().size() - 1);
    RecordStream zero;
    // Id 0 is reserved for nodes without a method, such as the root, so a symbol may not claim it.
    zero.classRecord(1, "<thread>", "").method(0, 1, "main", "()").end(UT_TAG_SYMBOL_TABLE_END);
    const std::pair<RecordStream, const char*> kCases[] = {
        {cut, "SymbolTable: the section stops before its end record (cut short)"},
        {zero, "SymbolTable: method 0 has no valid id (a node names 0 for none)"},
    };
    for (const auto& [stream, expected] : kCases) {
        zvreport::ProfileModel model;
        std::string error;
        EXPECT_FALSE(
            zvreport::loadProfileSnapshot(write(tree().cct.bytes(), kThisMachine, stream), &model, &error));
        EXPECT_EQ(error, expected);
    }
}

TEST_F(ProfileSnapshot, ForeignTreeTooShortForItsNodesIsRefused) {
    Tree t = tree();
    std::vector<unsigned char> bytes = t.cct.foreign();
    // The section is short and in foreign order, so the failure comes from the conversion of the
    // byte order and has a different text from the node count case above.
    bytes.resize(bytes.size() - 10);
    zvreport::ProfileModel model;
    std::string error;
    EXPECT_FALSE(zvreport::loadProfileSnapshot(write(bytes, 1 - kThisMachine), &model, &error));
    EXPECT_EQ(
        error,
        "CCT Node: the tree cannot be brought to this machine's byte order: it does not hold the nodes its "
        "header names");
}

// The file itself is well formed and its symbols are readable; it is refused only because there is
// no tree, so the message names the section that is absent.
TEST_F(ProfileSnapshot, FileWithoutATreeIsNotAProfile) {
    std::string path = dir_ / "coverage.zvc";
    std::string error;
    ASSERT_TRUE(zvreport_test::writeSnapshot(
        path, {{UT_SECTION_SYMBOL_TABLE, "SymbolTable", symbols().bytes()}}, &error));
    zvreport::ProfileModel model;
    EXPECT_FALSE(zvreport::loadProfileSnapshot(path, &model, &error));
    EXPECT_EQ(error, "no CCT Node section");
}

}  // namespace
