// Threads' trees joined into the node table and symbol table of a profile: the root and one node per
// thread, self time as what the children leave, calls beyond their field, and the node table read back.
#include "profile_image.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "cct_table.h"

namespace {

using zvprofiler::ThreadTree;

// Makes the method's name from its key alone, so key 2 is m2 in every thread's tree and the image
// can give it one symbol.
zvprofiler::SymbolMethod named(ThreadTree::Key key) {
    zvprofiler::SymbolMethod m;
    m.className = "pkg/C";
    m.name = "m" + std::to_string(key);
    m.descriptor = "()V";
    return m;
}

// One thread's tree: method 2 runs from 0 to 100 and calls method 4 from 10 to 40. The inner call
// takes 30, which leaves the outer one 100 - 30 = 70 of its own. The call count is written into
// the node afterwards, so a test can have a huge count without making the calls.
std::vector<ThreadTree::Node> treeOf(uint64_t calls) {
    ThreadTree tree;
    tree.enter(2, false, 0);
    tree.enter(4, false, 10);
    tree.exit(40);
    tree.exit(100);
    std::vector<ThreadTree::Node> nodes = tree.closedAt(100);
    nodes[1].calls = calls;
    return nodes;
}

TEST(ProfileImage, RootThreadsAndSelfTimesAddUpExactly) {
    zvprofiler::ProfileImage image;
    std::string why;
    ASSERT_TRUE(zvprofiler::buildProfileImage({{"main", treeOf(1)}, {"worker", treeOf(1)}}, named,
                                              zvclient::RunFacts{"profiler", 1, 0, 2}, &image, &why))
        << why;
    ASSERT_EQ(image.nodes.size(), 7u) << "root, two threads, two nodes under each";
    const zvprofile::CctNode& root = image.nodes[0];
    EXPECT_EQ(root.method, 0u);
    // The root's time is the sum of its threads, 100 + 100, and leaves nothing for itself.
    EXPECT_EQ(root.hierTime, 200u);
    EXPECT_EQ(root.selfTime, 0u);
    // Links hold node numbers that start at 1, with 0 for none, so the vector index is the link
    // minus 1.
    const zvprofile::CctNode& thread = image.nodes[root.firstChild - 1];
    EXPECT_EQ(thread.parent, 1u);
    EXPECT_EQ(thread.hierTime, 100u);
    const zvprofile::CctNode& outer = image.nodes[thread.firstChild - 1];
    EXPECT_EQ(outer.hierTime, 100u);
    EXPECT_EQ(outer.selfTime, 70u);
    const zvprofile::CctNode& inner = image.nodes[outer.firstChild - 1];
    EXPECT_EQ(inner.selfTime, 30u);
    EXPECT_NE(thread.nextSibling, 0u) << "the second thread";
    EXPECT_NE(outer.method, inner.method);
    EXPECT_EQ(image.nodes[image.nodes[thread.nextSibling - 1].firstChild - 1].method, outer.method)
        << "one symbol id per method across threads";
}

TEST(ProfileImage, CallsBeyondTheFieldAreWrittenAsItsLargestValue) {
    zvprofiler::ProfileImage image;
    std::string why;
    ASSERT_TRUE(zvprofiler::buildProfileImage({{"main", treeOf(uint64_t(1) << 30)}}, named,
                                              zvclient::RunFacts{"profiler", 1, 0, 2}, &image, &why));
    // The low 24 bits of 2^30 are all zero, so merely cutting the count to 24 bits would store 0
    // calls.
    EXPECT_EQ(image.nodes[2].calls, zvprofile::kCctLargest24);
}

TEST(CctTable, NodesSurviveWritingAndReadingInEitherByteOrder) {
    std::vector<zvprofile::CctNode> nodes(3);
    nodes[0].hierTime = (uint64_t(1) << 47) + 123456;  // scaled
    // Nodes are numbered from 1: nodes[0] is node 1, its first child is node 2, and node 2's
    // sibling link leads to node 3.
    nodes[0].firstChild = 2;
    nodes[1].parent = 1;
    // This value and the call count below need more than 16 bits, so a lost or misplaced upper
    // part would show when they are read back.
    nodes[1].method = 0xABCDE;
    nodes[1].calls = 0x123456;
    nodes[1].selfTime = nodes[1].hierTime = 77;
    nodes[1].selfMemory = 9000000;  // scaled
    nodes[1].nextSibling = 3;
    nodes[2].parent = 1;
    std::vector<unsigned char> section(zvprofile::cctSectionSize(nodes.size()));
    zvprofile::writeCct(section.data(), nodes, 1);
    std::vector<zvprofile::CctNode> back;
    uint32_t root = 0;
    std::string why;
    ASSERT_TRUE(zvprofile::readCct(section.data(), section.size(), false, &back, &root, &why)) << why;
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(root, 1u);
    // A scaled time comes back rounded to the nearest 1000: 140737488478784 is read as
    // 140737488479000.
    EXPECT_EQ(back[0].hierTime, ((uint64_t(1) << 47) + 123456 + 500) / 1000 * 1000);
    EXPECT_EQ(back[1].method, 0xABCDEu);
    EXPECT_EQ(back[1].calls, 0x123456u);
    EXPECT_EQ(back[1].selfMemory, 9000000u);
    EXPECT_EQ(back[1].nextSibling, 3u);

    // The same words in the other byte order read the same once swapped.
    std::vector<unsigned char> foreign = section;
    auto swap32 = [&](size_t at) { std::reverse(foreign.begin() + at, foreign.begin() + at + 4); };
    auto swap16 = [&](size_t at) { std::reverse(foreign.begin() + at, foreign.begin() + at + 2); };
    for (size_t at : {4, 8}) swap32(at);
    // Node n lies n records after the header, so the loop takes four records for three nodes;
    // record 0 belongs to no node.
    for (size_t n = 0; n <= 3; ++n) {
        size_t node = zvprofile::kCctHeaderSize + zvprofile::kCctNodeSize * n;
        for (size_t at : {0, 8}) swap32(node + at);
        // Offsets in neither list, such as 14 and 15, are left alone: a single byte has no order
        // to swap.
        for (size_t at : {4, 6, 12, 16, 18, 22, 24, 28, 30}) swap16(node + at);
    }
    std::vector<zvprofile::CctNode> swapped;
    ASSERT_TRUE(zvprofile::readCct(foreign.data(), foreign.size(), true, &swapped, &root, &why)) << why;
    EXPECT_EQ(swapped[1].method, 0xABCDEu);
    EXPECT_EQ(swapped[1].calls, 0x123456u);
    EXPECT_EQ(swapped[0].hierTime, back[0].hierTime);
}

TEST(CctTable, RefusesASectionThatDoesNotHoldItsNodes) {
    std::vector<zvprofile::CctNode> nodes(2);
    std::vector<unsigned char> section(zvprofile::cctSectionSize(nodes.size()));
    zvprofile::writeCct(section.data(), nodes, 1);
    std::vector<zvprofile::CctNode> back;
    uint32_t root = 0;
    std::string why;
    EXPECT_FALSE(zvprofile::readCct(section.data(), section.size() - 1, false, &back, &root, &why));
    EXPECT_NE(why.find("does not hold"), std::string::npos) << why;
    // Ten bytes end inside the 32-bit word at offset 8, which holds the root's number.
    EXPECT_FALSE(zvprofile::readCct(section.data(), 10, false, &back, &root, &why));
    // One changed byte is enough in either byte order: the root becomes 9 or a far larger number,
    // and there are only two nodes.
    section[8] = 9;  // a root beyond the nodes
    EXPECT_FALSE(zvprofile::readCct(section.data(), section.size(), false, &back, &root, &why));
    EXPECT_NE(why.find("root"), std::string::npos) << why;
}

}  // namespace
