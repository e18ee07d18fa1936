// Byte-order conversion of the binary sections, in place.
#include <gtest/gtest.h>

#include "cct_tree_builder.h"
#include "new_cct.h"
#include "zvnative.h"

using namespace zvnative;

namespace {

// The tree as another machine would have stored it: every converted word swapped.
std::vector<uint8_t> foreign(std::vector<uint8_t> tree, uint32_t n) {
    for (size_t w = 0; w < cct::kHeaderSize; w += 4) swap32At(&tree[w]);
    // The loop includes n because a section has n + 1 node records: record 0 comes before the root
    // at index 1.
    for (uint32_t i = 0; i <= n; ++i) {
        uint8_t* node = zvtest::nodeAt(tree, i);
        for (size_t o : cct::kNodeWords32) swap32At(node + o);
        for (size_t o : cct::kNodeWords16) swap16At(node + o);
    }
    return tree;
}

TEST(SectionEndian, AForeignTreeReadsTheSameAfterConversion) {
    zvtest::TreeBuilder b;
    // The values have differing bytes, so a word that is missed or swapped twice would show. Bit
    // 47 of the time and bit 23 of the memory also take the scaled forms through the conversion.
    uint32_t a = b.add(1, 0x123456, (uint64_t(1) << 47) | 0x1234567890, (1u << 23) | 0x4321, 0xABCDEF);
    b.add(a, 0xFFFFFF, 77, 0x654321);
    std::vector<uint8_t> native = b.build();
    // The focus mark of node 2 is a single byte and has no byte order. Setting it to 9 shows
    // whether a swap has wrongly moved it.
    native[cct::kHeaderSize + 2 * cct::kNodeSize + cct::kFocusMark] = 9;
    std::vector<uint8_t> stored = foreign(native, b.numNodes());
    // Guards the test itself: if swapping had changed nothing, the comparison after conversion
    // would prove nothing.
    ASSERT_NE(stored, native);
    EXPECT_EQ(CCTConvertEndian(stored.data(), int32_t(stored.size())), 1);
    EXPECT_EQ(stored, native) << "words swapped, single bytes untouched";
    NewCCT tree(stored.data(), stored.size());
    EXPECT_EQ(tree.methodID(a), 0x123456u);
    EXPECT_EQ(tree.numCalls(a), 0xABCDEFu);
    EXPECT_EQ(tree.methodID(3), 0u) << "0xFFFFFF reads as no method";
}

TEST(SectionEndian, ATreeWhoseNodesDoNotFitIsLeftAsStored) {
    zvtest::TreeBuilder b;
    b.add(1, 5);
    std::vector<uint8_t> native = b.build();
    zvtest::setHeader(native, cct::kRootNode, 3);  // N = 2 is below the root index
    std::vector<uint8_t> stored = foreign(native, 2);
    std::vector<uint8_t> before = stored;
    EXPECT_EQ(CCTConvertEndian(stored.data(), int32_t(stored.size())), 0);
    // The size and root checks must be done on swapped copies of the header words before anything
    // is written, since a refused section has to stay byte for byte as stored.
    EXPECT_EQ(stored, before);

    zvtest::setHeader(native, cct::kRootNode, 1);
    stored = foreign(native, 2);
    before = stored;
    // With N = 2 the section needs the header and three records. One byte less is enough to refuse
    // all of it, rather than convert the nodes that still fit.
    EXPECT_EQ(CCTConvertEndian(stored.data(), int32_t(stored.size()) - 1), 0) << "node 2 is cut short";
    EXPECT_EQ(stored, before);
    EXPECT_EQ(CCTConvertEndian(stored.data(), 15), 0) << "no whole header";
}

TEST(SectionEndian, HeapSectionsSwapEveryWholeWord) {
    uint8_t words[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(heapSectionConvertEndian(words, 10), 1);
    const uint8_t expected[10] = {4, 3, 2, 1, 8, 7, 6, 5, 9, 10};
    EXPECT_EQ(memcmp(words, expected, 10), 0) << "the two trailing bytes are no word";
    EXPECT_EQ(heapSectionConvertEndian(words + 1, 4), 1) << "any alignment";
    // After the first call the bytes from index 1 are 3, 2, 1, 8. Reversing those four puts the 8
    // at index 1.
    EXPECT_EQ(words[1], 8);
}

}  // namespace
