// FileReader and ZVCCTModel in a real JVM: a tree with recursion read, focused and recomputed through
// the viewer's classes, a foreign tree converted once, and bad trees refused without harm.
#include <gtest/gtest.h>

#include "cct_tree_builder.h"
#include "snapshot_files.h"
#include "zv_test/temp_directory.h"

using zvtest::lineStarting;
using zvtest::runDriver;
using zvtest::SectionData;

namespace {

constexpr uint64_t k47 = uint64_t(1) << 47;

// A time as the tree stores it and reads it back.
uint64_t stored(uint64_t time) {
    return zvnative::decodeTime(zvnative::encodeTime(time));
}
// Chosen above 2^47 so that the time goes through the rounded form. Expected values are computed
// with the same encoding and not written out as numbers.
const uint64_t kWorkSelf = stored(k47 + 5000);
// Starts from the self time as already stored, adds the 70 of the recursive node and stores again.
// Adding 70 to the unrounded 2^47 + 5000 would skip the first rounding and might end at another
// value.
const uint64_t kWorkHier = stored(kWorkSelf + 70);

// root(1) -> main(2, m10) -> work(3, m11) -> work again(4): recursive, owner 3
//                         -> helper(5, m12) -> work(6, m11)
struct RecursiveTree {
    zvtest::TreeBuilder builder;
    // The root's self time of 1 makes its own share visible in the sums. The nodes get the numbers
    // 2 to 6 in the order of these calls, and the tests below address them by those numbers.
    RecursiveTree() {
        builder.setRootSelf(1, 0);
        uint32_t main = builder.add(1, 10, 100, 1000, 1);
        // The memory is large enough to be stored rounded: work's 9000000 and the 700 of its
        // recursive node make 9000700, which reads back as 9001000.
        uint32_t work = builder.add(main, 11, k47 + 5000, 9000000, 3);
        builder.addRecursive(work, work, 70, 700);
        uint32_t helper = builder.add(main, 12, 20, 210, 2);
        builder.add(helper, 11, 30, 300, 4);
    }
};

// The tree is the section of type 3, the number that the driver command "read" "3" asks for. The
// foreign flag marks only that section as stored in the other byte order.
std::vector<SectionData> treeFile(const std::vector<uint8_t>& tree, bool foreign = false) {
    return {{1, {'a', 'b', 'c'}}, {3, tree, foreign}, {4, {}}};
}

// The tree as a big-endian writer stores it.
std::vector<uint8_t> bigEndian(std::vector<uint8_t> tree) {
    using namespace zvnative;
    // The count is read before the header is swapped, because afterwards it would no longer be a
    // usable number in this machine's order.
    uint32_t n = load32(&tree[cct::kNumNodes]);
    for (size_t w = 0; w < cct::kHeaderSize; w += 4) swap32At(&tree[w]);
    // Runs to n inclusive, as CCTConvertEndian does: the table has a slot 0 before the n numbered
    // nodes. Swapping twice restores a word, so that function undoes exactly what is done here.
    for (uint32_t i = 0; i <= n; ++i) {
        uint8_t* node = zvtest::nodeAt(tree, i);
        for (size_t o : cct::kNodeWords32) swap32At(node + o);
        for (size_t o : cct::kNodeWords16) swap16At(node + o);
    }
    return tree;
}

TEST(CctJni, NodesOfATreeWithRecursionReadThroughTheViewerClasses) {
    zv_test::TempDirectory dir("cct");
    std::string file = dir / "tree.zvp";
    ASSERT_TRUE(zvtest::writeSnapshot(file, treeFile(RecursiveTree().builder.build())));
    // The driver carries out its commands from left to right in one JVM, and some of them take the
    // words that follow as operands, such as the file after "open".
    auto out = runDriver("CctDriver", {"open", file, "address", "same", "header", "valid", "nodes"});
    EXPECT_EQ(lineStarting(out, "open"), "open true");
    EXPECT_EQ(lineStarting(out, "address"), "address true");
    EXPECT_EQ(lineStarting(out, "same"), "same true") << "the same tree keeps its reference";
    // Six nodes, root 1, and the flag that the "dirty" command turns on in the next test, here
    // still off.
    EXPECT_EQ(lineStarting(out, "header"), "header 6 1 false");
    EXPECT_EQ(lineStarting(out, "valid"), "valid true");
    EXPECT_EQ(lineStarting(out, "node 3 "),
              "node 3 method=11 first=4 recursive=false included=true self=" + std::to_string(kWorkSelf) +
                  " hier=" + std::to_string(kWorkHier) +
                  " selfMemory=9000000 hierMemory=9001000 calls=3 parent=2 sibling=5 child=4 owner=4"
                  " isIncluded=true isRecursive=false selfTime=" +
                  std::to_string(kWorkSelf) + " hierTime=" + std::to_string(kWorkHier) +
                  " selfMem=9000000 hierMem=9001000 numCalls=3 methodId=11");
    EXPECT_EQ(
        lineStarting(out, "node 4 "),
        "node 4 method=11 first=3 recursive=true included=true self=70 hier=70 selfMemory=700 hierMemory=700"
        " calls=1 parent=3 sibling=0 child=0 owner=3 isIncluded=true isRecursive=true selfTime=70"
        " hierTime=70 selfMem=700 hierMem=700 numCalls=1 methodId=11")
        << "a recursive node has no children; its first-child field is its owner";
}

TEST(CctJni, ExcludingAMethodThenRestoringTheStep) {
    zv_test::TempDirectory dir("cct");
    std::string file = dir / "tree.zvp";
    ASSERT_TRUE(zvtest::writeSnapshot(file, treeFile(RecursiveTree().builder.build())));
    // Method 11 is excluded from the root down and the nodes are listed; then "shallower" takes
    // that step back. The "calc" before each listing is needed because the sums are stored in the
    // nodes and do not follow a change by themselves.
    auto out =
        runDriver("CctDriver", {"open",  file,    "address", "exclude",  "1",         "11",    "deeper",
                                "calc",  "1",     "nodes",   "counters", "shallower", "calc",  "1",
                                "nodes", "dirty", "header",  "clear",    "clean",     "header"});
    std::vector<std::string> nodes;
    for (const std::string& line : out) {
        if (line.rfind("node ", 0) == 0) nodes.push_back(line);
    }
    // Two listings of six nodes each: nodes[0] to nodes[5] are nodes 1 to 6 while method 11 is
    // excluded, and nodes[6] to nodes[11] are the same nodes after the step back.
    ASSERT_EQ(nodes.size(), 12u);
    auto has = [](const std::string& line, const std::string& part) {
        return line.find(part) != std::string::npos;
    };
    EXPECT_TRUE(has(nodes[2], "included=false")) << nodes[2];
    EXPECT_TRUE(has(nodes[3], "included=false")) << "inside work's subtree: " << nodes[3];
    EXPECT_TRUE(has(nodes[5], "included=false")) << nodes[5];
    EXPECT_TRUE(has(nodes[4], "included=true")) << nodes[4];
    EXPECT_TRUE(has(nodes[0], " hier=121 ")) << "root: 1 + main 100 + helper 20: " << nodes[0];
    EXPECT_TRUE(has(nodes[4], " hier=20 ")) << "helper without its work child: " << nodes[4];
    for (int i = 6; i < 12; ++i) EXPECT_TRUE(has(nodes[i], "included=true")) << "restored: " << nodes[i];
    // Rounding happens at each level, so the expected value is nested the same way: first main
    // with 100, work's total and helper's 20 + 30, stored, then the root's own 1 on top, stored
    // again. One rounding of the flat sum could differ.
    uint64_t root = stored(1 + stored(100 + kWorkHier + 20 + 30));
    EXPECT_TRUE(has(nodes[6], " hier=" + std::to_string(root) + " ")) << nodes[6];
    EXPECT_EQ(out.back(), "header 6 1 false");
    // "clear" and "clean" print nothing, so the last two lines are the two headers, with the flag
    // on before them and off after them.
    EXPECT_EQ(out[out.size() - 2], "header 6 1 true");
}

TEST(CctJni, ARootWithAParentIsNoValidTree) {
    zv_test::TempDirectory dir("cct");
    std::vector<uint8_t> tree = RecursiveTree().builder.build();
    // Node 3 exists, so the link is within range; what makes the tree invalid is that the root has
    // a parent at all.
    zvtest::setLink(tree, 1, zvnative::cct::kParentLow, zvnative::cct::kParentHigh, 3);
    std::string file = dir / "tree.zvp";
    ASSERT_TRUE(zvtest::writeSnapshot(file, treeFile(tree)));
    auto out = runDriver("CctDriver", {"open", file, "address", "valid"});
    EXPECT_EQ(lineStarting(out, "Bad CCT"), "Bad CCT: nodes[rootnode].parentNode() == 0, line 166");
    EXPECT_EQ(lineStarting(out, "valid"), "valid false");
}

TEST(CctJni, LinksOutsideTheTableAreRefusedAndWalkedSafely) {
    zv_test::TempDirectory dir("cct");
    std::vector<uint8_t> tree = RecursiveTree().builder.build();
    // Helper's first child now points far beyond the six nodes. Both "calc" and "include" start at
    // the root and pass helper on their way down, so each of them meets this link.
    zvtest::setLink(tree, 5, zvnative::cct::kFirstChildLow, zvnative::cct::kFirstChildHigh, 0xFFFFFF);
    std::string file = dir / "tree.zvp";
    ASSERT_TRUE(zvtest::writeSnapshot(file, treeFile(tree)));
    auto out =
        runDriver("CctDriver", {"open", file, "address", "valid", "calc", "1", "include", "1", "header"});
    EXPECT_EQ(lineStarting(out, "valid"), "valid false");
    EXPECT_NE(lineStarting(out, "Bad CCT: 0 <= node->firstChild()"), "");
    // "header" is the last command, so its line appears only if the process survived both walks.
    EXPECT_EQ(lineStarting(out, "header"), "header 6 1 false") << "the walks ended, the VM goes on";
}

TEST(CctJni, AForeignTreeIsConvertedOnceAndOnlyOnce) {
    zv_test::TempDirectory dir("cct");
    std::vector<uint8_t> native = RecursiveTree().builder.build();
    std::string file = dir / "tree.zvp";
    ASSERT_TRUE(zvtest::writeSnapshot(file, treeFile(bigEndian(native), true)));
    // Built in the form the driver prints a section: the size, a colon, then two hex digits for
    // each byte.
    std::string nativeHex = std::to_string(native.size()) + ":";
    for (uint8_t b : native) {
        char two[3];
        snprintf(two, sizeof two, "%02x", b);
        nativeHex += two;
    }
    // "address" and "same" come before "read" on purpose. A second conversion would swap the words
    // back to big-endian, and the comparison of all bytes would show it.
    auto first = runDriver("CctDriver", {"open", file, "address", "same", "read", "3", "valid", "nodes"});
    EXPECT_EQ(lineStarting(first, "read 3 "), "read 3 " + nativeHex) << "converted in place, not twice";
    EXPECT_EQ(lineStarting(first, "valid"), "valid true");
    // The file itself now holds the converted tree and says so: a second run converts nothing.
    auto second = runDriver("CctDriver", {"open", file, "read", "3", "address", "nodes"});
    EXPECT_EQ(lineStarting(second, "read 3 "), "read 3 " + nativeHex);
    EXPECT_EQ(lineStarting(second, "node 3 "), lineStarting(first, "node 3 "));
}

TEST(CctJni, AForeignTreeWhoseCountIsBelowItsRootFailsConversion) {
    zv_test::TempDirectory dir("cct");
    std::vector<uint8_t> tree = RecursiveTree().builder.build();
    // The root becomes 7 while the count stays 6. CCTConvertEndian finds 6 < 7 once it has both
    // numbers in machine order, and returns 0 before it swaps anything.
    zvtest::setHeader(tree, zvnative::cct::kRootNode, 7);
    std::string file = dir / "tree.zvp";
    ASSERT_TRUE(zvtest::writeSnapshot(file, treeFile(bigEndian(tree), true)));
    auto out = runDriver("CctDriver", {"open", file, "read", "3", "address", "header"});
    EXPECT_EQ(lineStarting(out, "read 3 "), "read 3 null Error during CCT endian conversion");
    // With no address handed out, the driver has no tree to ask, and the header reads as zeros.
    EXPECT_EQ(lineStarting(out, "address"), "address false");
    EXPECT_EQ(lineStarting(out, "header"), "header 0 0 false");
}

TEST(CctJni, ATreeReferenceDiesWithItsFile) {
    zv_test::TempDirectory dir("cct");
    std::string file = dir / "tree.zvp";
    ASSERT_TRUE(zvtest::writeSnapshot(file, treeFile(RecursiveTree().builder.build())));
    // The commands after "close" still use the reference obtained before it. Each must come back
    // with an empty answer instead of touching memory of the closed file, and "calc" must not
    // bring the process down.
    auto out =
        runDriver("CctDriver", {"open", file, "address", "close", "header", "nodes", "valid", "calc", "1"});
    EXPECT_EQ(lineStarting(out, "close"), "close 1");
    EXPECT_EQ(lineStarting(out, "header"), "header 0 0 false");
    EXPECT_EQ(lineStarting(out, "node "), "") << "no nodes once the file is closed";
    EXPECT_EQ(lineStarting(out, "valid"), "valid false");
}

}  // namespace
