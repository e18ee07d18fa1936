// The summaries of zorvak run over made-up snapshots: JDK frames folded into their callers unless
// included, waits shown apart and never among the hot paths, recursion shown once; coverage figures per
// class; source paths that stay under the source folder; the most contended monitor first.
#include <gtest/gtest.h>

#include <string>

#include "coverage_summary.h"
#include "profile_summary.h"
#include "threads_summary.h"

namespace {

using zvprofile::CctNode;
using zvprofile::ProfileFile;

// A profile built node by node: add() links a child under a parent and returns its index.
class ProfileBuilder {
  public:
    // Node numbers start at 1, so node n is stored at nodes[n - 1]. The single node made here is
    // the root, which keeps method 0 as it belongs to no method.
    ProfileBuilder() {
        file.clockMhz = 1;  // 1000 cycles a millisecond
        file.root = 1;
        file.nodes.resize(1);
    }
    // Ids start at 1 because 0 stands for no method. Each call makes a new id even for the same
    // name, so a recursion must be built by using one id again, as the tests do for fib.
    uint32_t method(const std::string& cls, const std::string& name, const std::string& descriptor) {
        uint32_t id = static_cast<uint32_t>(file.methods.size() + 1);
        file.methods[id] = {cls, "", name, descriptor, 0, 0};
        return id;
    }
    // The parent must have been added before. Times are stored as given and nothing is added up,
    // so the caller has to keep each total equal to its own time plus those of its children. New
    // children go to the head of the list, so siblings are linked in reverse order of adding.
    uint32_t add(uint32_t parent, uint32_t method, uint64_t hier, uint64_t self, uint32_t calls) {
        CctNode n;
        n.method = method;
        n.parent = parent;
        n.hierTime = hier;
        n.selfTime = self;
        n.calls = calls;
        file.nodes.push_back(n);
        uint32_t index = static_cast<uint32_t>(file.nodes.size());
        // Taken only after push_back, which may move the nodes and would leave an earlier
        // reference dangling.
        CctNode& p = file.nodes[parent - 1];
        file.nodes.back().nextSibling = p.firstChild;
        p.firstChild = index;
        return index;
    }
    ProfileFile file;
};

ProfileFile sampleProfile() {
    ProfileBuilder b;
    uint32_t mainThread = b.add(1, b.method("<thread>", "main", "()"), 900000, 0, 1);
    uint32_t main =
        b.add(mainThread, b.method("app/Main", "main", "([Ljava/lang/String;)V"), 900000, 100000, 1);
    uint32_t list =
        b.add(main, b.method("java/util/ArrayList", "add", "(Ljava/lang/Object;)Z"), 300000, 250000, 1000);
    b.add(list, b.method("app/Item", "hashCode", "()I"), 50000, 50000, 1000);  // the program called back
    uint32_t fib = b.method("app/Main", "fib", "(I)J");
    uint32_t outer = b.add(main, fib, 500000, 100000, 1);
    uint32_t inner = b.add(outer, fib, 400000, 400000, 2);
    (void)inner;
    uint32_t waiterThread = b.add(1, b.method("<thread>", "waiter", "()"), 5000000, 0, 1);
    uint32_t run = b.add(waiterThread, b.method("app/Waiter", "run", "()V"), 5000000, 1000, 1);
    b.add(run, b.method("java/lang/Object", "wait", "()V"), 4999000, 4999000, 1);
    // The builder does not total the root, so the sum of both threads is set by hand: 900000 +
    // 5000000.
    b.file.nodes[0].hierTime = 5900000;
    return b.file;
}

TEST(ProfileSummary, FoldsJdkFramesAndKeepsWaitsApart) {
    std::string text = summarizeProfile(sampleProfile(), ProfileSummaryOptions());
    EXPECT_EQ(text.find("java.util.ArrayList"), std::string::npos) << "folded into its caller:\n" << text;
    EXPECT_NE(text.find("app.Main.main(java.lang.String[]) > app.Item.hashCode()"), std::string::npos)
        << "the program's frame under the folded one hangs from the caller:\n"
        << text;
    // Main's own 100 ms and the 250 ms of the folded ArrayList.add make 350. The total stays at
    // 900 because folding only moves time within it.
    EXPECT_NE(text.find("350.0 ms     900.0 ms          1  app.Main.main(java.lang.String[])\n"),
              std::string::npos)
        << "main's self time holds the folded ArrayList.add's own:\n"
        << text;
    size_t waiting = text.find("waiting (apart");
    ASSERT_NE(waiting, std::string::npos) << text;
    // The search starts at the waiting heading, so the same words higher up could not satisfy it.
    EXPECT_NE(text.find("4999.0 ms          1  waiter: app.Waiter.run() > java.lang.Object.wait()", waiting),
              std::string::npos)
        << text;
    EXPECT_EQ(text.substr(0, waiting).find("java.lang.Object.wait"), std::string::npos)
        << "the wait is not among the running paths or methods:\n"
        << text;
    // Running time is main's 900 ms and the single millisecond that Waiter.run spent itself. The
    // wait is counted separately, so the two figures together make the root's 5901 less
    // rounding-free parts: 901 + 4999 = 5900.
    EXPECT_NE(text.find("2 threads, 901.0 ms running in methods, 4999.0 ms waiting"), std::string::npos)
        << text;
    // The inner fib's 400 ms is already inside the outer one's 500, so the path stops at the outer
    // frame and shows its figures alone.
    EXPECT_NE(text.find("500.0 ms     100.0 ms          1  main: app.Main.main(java.lang.String[]) > "
                        "app.Main.fib(int)\n"),
              std::string::npos)
        << "a recursion's hot path is its outermost frame:\n"
        << text;
    EXPECT_EQ(text.find("×"), std::string::npos) << text;
}

TEST(ProfileSummary, IncludedAndAllFramesStay) {
    // A pattern in include exempts matching JDK frames from folding, while all switches folding
    // off without any pattern.
    ProfileSummaryOptions include;
    include.include = {"java.util.*"};
    EXPECT_NE(summarizeProfile(sampleProfile(), include).find("java.util.ArrayList.add(java.lang.Object)"),
              std::string::npos);
    ProfileSummaryOptions all;
    all.all = true;
    EXPECT_NE(summarizeProfile(sampleProfile(), all).find("java.util.ArrayList.add"), std::string::npos);
}

TEST(ProfileSummary, ARecursiveNodeIsFollowedToNoChild) {
    ProfileBuilder b;
    uint32_t thread = b.add(1, b.method("<thread>", "main", "()"), 1000000, 0, 1);
    uint32_t main = b.add(thread, b.method("app/Main", "main", "([Ljava/lang/String;)V"), 1000000, 100000, 1);
    uint32_t leaf = b.add(main, b.method("app/Main", "leaf", "()V"), 300000, 300000, 3);
    uint32_t fib = b.method("app/Main", "fib", "(I)J");
    uint32_t outer = b.add(main, fib, 600000, 500000, 1);
    uint32_t inner = b.add(outer, fib, 100000, 100000, 4);
    // The mark changes what firstChild means: it no longer leads to children of this node.
    // Followed blindly, it would reach leaf a second time and show 600 ms and 6 calls in place of
    // 300 ms and 3.
    b.file.nodes[inner - 1].recursive = true;
    b.file.nodes[inner - 1].firstChild = leaf;  // a recursive node's link names another node of the tree
    std::string text = summarizeProfile(b.file, ProfileSummaryOptions());
    EXPECT_NE(text.find("    300.0 ms     300.0 ms          3  app.Main.leaf()\n"), std::string::npos)
        << "leaf is counted once, not again below the recursive node:\n"
        << text;
}

TEST(CoverageSummary, CountsLinesAndMethodsThatRan) {
    zvcoverage::CoverageFile file;
    zvcoverage::CoverageClass c;
    c.name = "app/Main";
    c.sourceFile = "Main.java";
    zvcoverage::CoverageMethod ran{"main", "()V", 10, 3, 1, {{10, 1}, {11, 0}, {12, 4}}};
    zvcoverage::CoverageMethod never{"unused", "()V", 20, 1, 0, {{20, 0}}};
    c.methods = {ran, never};
    file.classes = {c};
    std::string text = summarizeCoverage(file);
    EXPECT_NE(text.find(" 50.0%     2/4       50.0%    1/2     app.Main\n"), std::string::npos) << text;
    EXPECT_NE(text.find("total (1 classes)"), std::string::npos) << text;

    std::string source = "a\nb\nc\nd\ne\nf\ng\nh\ni\nline10\nline11\nline12\n";
    // The class is passed by address, so the file that holds it has to stay alive and unchanged
    // during the call.
    std::string annotated = annotateSource(source, {&file.classes[0]});
    EXPECT_NE(annotated.find("   10          1  line10\n"), std::string::npos) << annotated;
    EXPECT_NE(annotated.find("   11          0! line11\n"), std::string::npos)
        << "a line with code that never ran";
    EXPECT_NE(annotated.find("    9          -  i\n"), std::string::npos) << "no code on that line";
}

// The folder comes from the class name and the file name from the recorded source. When that
// source is empty or no plain name, the class name up to the $ with .java takes its place, so
// a/b/C$Inner gives a/b/C.java. A class name that is absolute or climbs with .. gives an empty
// path.
TEST(CoverageSummary, SourcePathsStayUnderTheSourceFolder) {
    struct Case {
        const char* name;
        const char* source;
        const char* path;
    };
    const Case cases[] = {
        {"a/b/C", "C.java", "a/b/C.java"},
        {"a/b/C$Inner", "C.java", "a/b/C.java"},
        {"a/b/Helper", "Other.java", "a/b/Other.java"},  // declared in another class's file
        {"a/b/C$Inner", "", "a/b/C.java"},
        {"Top", "Top.java", "Top.java"},
        {"../../etc/passwd", "x.java", ""},
        {"a/../b/C", "C.java", ""},
        {"/abs/C", "C.java", ""},
        {"a/C", "../../x.java", "a/C.java"},  // a source name that is no plain name is not used
    };
    for (const Case& c : cases) {
        zvcoverage::CoverageClass cls;
        cls.name = c.name;
        cls.sourceFile = c.source;
        EXPECT_EQ(sourcePathOf(cls), c.path) << c.name << " " << c.source;
    }
}

TEST(ThreadsSummary, TheMostContendedMonitorComesFirstWithItsThreads) {
    zvthreads::ThreadReport r;
    r.threads = {{"alpha", "main", 0, 10, 5, 1, 0, 0},
                 {"beta", "main", 0, 10, 300, 2, 0, 0},
                 {"Common-Cleaner", "InnocuousThreadGroup", 0, -1, 0, 0, 900, 1}};
    zvthreads::MonitorLine small, big;
    small.where = "app/A.f()V:3";
    small.contentions = 1;
    small.blockedMs = 5;
    // The first number is the index of the blocked thread in r.threads, here alpha; the others are
    // its contentions and blocked milliseconds. Reordering the threads would therefore change who
    // is named.
    small.blocked = {{0, 1, 5}};
    big.where = "app/Ledger.add(J)V:12";
    big.contentions = 2;
    big.blockedMs = 300;
    big.blocked = {{1, 2, 300}};
    // The smaller monitor goes in first, so the expected order can only come from sorting.
    r.monitors = {small, big};
    std::string text = summarizeThreads(r);
    // The recorded place app/Ledger.add(J)V:12 is turned into Java form, with the number after the
    // colon shown as the line.
    size_t first = text.find("app.Ledger.add(long) line 12");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_LT(first, text.find("app.A.f() line 3")) << text;
    EXPECT_NE(text.find("300.0 ms      2  blocked: beta"), std::string::npos) << text;
    EXPECT_EQ(text.find("Common-Cleaner"), std::string::npos) << "the JDK's service threads are left out:\n"
                                                              << text;
}

}  // namespace
