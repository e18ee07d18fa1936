// CheckCCT: a sound tree passes silently; each kind of fault is reported first with its own line.
#include <gtest/gtest.h>

#include <functional>

#include "cct_tree_builder.h"
#include "new_cct.h"

using namespace zvnative;
using zvtest::setHeader;
using zvtest::setLink;

namespace {

// root(1) -> a(2, m7, 10) -> b(3, m8, 20) -> c(4, m7, 30) -> d(5, m9, 40)
//                            b -> r(8), recursive, owner a, self 5
//         -> e(6, m8, 50) -> f(7, m7, 60)
//         -> x(9, m5, nothing) -> y(10, m6, nothing)
struct CheckTree {
    // The values are node numbers in the built tree, so they have to follow the order of the add
    // calls in the constructor.
    enum : uint32_t { root = 1, a = 2, b = 3, c = 4, d = 5, e = 6, f = 7, r = 8, x = 9, y = 10 };
    std::vector<uint8_t> bytes;
    // The builder numbers nodes as they are added, starting at 2 after the root. That is why r,
    // added after e and f, is 8 although it hangs below b. The arguments are parent, method, self
    // time and self memory; x and y leave out the last two and so add nothing to any sum.
    CheckTree() {
        zvtest::TreeBuilder t;
        t.add(1, 7, 10, 100);
        t.add(a, 8, 20, 200);
        t.add(b, 7, 30, 300);
        t.add(c, 9, 40, 400);
        t.add(1, 8, 50, 500);
        t.add(e, 7, 60, 600);
        t.addRecursive(b, a, 5, 50);
        t.add(1, 5);
        t.add(x, 6);
        bytes = t.build();
    }
    uint8_t* node(uint32_t i) { return zvtest::nodeAt(bytes, i); }
    // Serves for methods and memory sizes as well as for links, since those fields are split into
    // a low and a high part in the same way.
    void link(uint32_t i, size_t low, size_t high, uint32_t v) { setLink(bytes, i, low, high, v); }
    void time(uint32_t i, size_t low, size_t high, uint64_t v) { cct::store48(node(i), low, high, v); }
    // x leaves the root's children: e ends the chain.
    void detachX() { link(e, cct::kSiblingLow, cct::kSiblingHigh, 0); }
};

// One way to damage a sound tree, with the number CheckCCT must put at the end of its report.
// breakIt gets a tree of its own and may change several fields, as long as the expected fault is
// the first one found.
struct FaultCase {
    const char* fault;
    std::function<void(CheckTree&)> breakIt;
    int line;
};

// The numbers are part of the checked output, so a change to the order or place of the checks in
// CheckCCT shows up here. The two sum cases are off by one: the self times add up to 10 + 20 + 30
// + 40 + 50 + 60 + 5 = 215 against the 216 written, the memory to 2150 against 2149.
const FaultCase kFaults[] = {
    {"no nodes", [](CheckTree& t) { setHeader(t.bytes, cct::kNumNodes, 0); }, 163},
    {"nodes beyond the section", [](CheckTree& t) { setHeader(t.bytes, cct::kNumNodes, 11); }, 162},
    {"root 0", [](CheckTree& t) { setHeader(t.bytes, cct::kRootNode, 0); }, 164},
    {"root beyond N", [](CheckTree& t) { setHeader(t.bytes, cct::kRootNode, 11); }, 164},
    {"root with a method", [](CheckTree& t) { t.link(1, cct::kMethodLow, cct::kMethodHigh, 4); }, 165},
    {"root with a parent", [](CheckTree& t) { t.link(1, cct::kParentLow, cct::kParentHigh, 2); }, 166},
    {"root with a sibling", [](CheckTree& t) { t.link(1, cct::kSiblingLow, cct::kSiblingHigh, 2); }, 167},
    {"first child beyond N", [](CheckTree& t) { t.link(t.d, cct::kFirstChildLow, cct::kFirstChildHigh, 11); },
     121},
    {"sibling beyond N", [](CheckTree& t) { t.link(t.y, cct::kSiblingLow, cct::kSiblingHigh, 0xFFFFFF); },
     122},
    {"parent beyond N", [](CheckTree& t) { t.link(t.y, cct::kParentLow, cct::kParentHigh, 12); }, 146},
    {"detached node's parent beyond N",
     [](CheckTree& t) {
         // While a chain still reaches a node, its wrong parent is reported as 146, as the case
         // with y shows. x has to leave the chain first so that the range of its parent is the
         // first thing found wrong. The root's sums stay right because x and y carry nothing.
         t.detachX();
         t.link(t.x, cct::kParentLow, cct::kParentHigh, 12);
     },
     123},
    {"recursive without owner",
     [](CheckTree& t) { t.link(t.r, cct::kFirstChildLow, cct::kFirstChildHigh, 0); }, 124},
    {"second parentless node",
     [](CheckTree& t) {
         t.detachX();
         // With parent 0, x looks like a second root, still with its own child y.
         t.link(t.x, cct::kParentLow, cct::kParentHigh, 0);
     },
     125},
    {"hier below self", [](CheckTree& t) { t.time(t.f, cct::kSelfTimeLow, cct::kSelfTimeHigh, 61); }, 129},
    {"hier memory below self",
     [](CheckTree& t) { t.link(t.f, cct::kSelfMemoryLow, cct::kSelfMemoryHigh, 601); }, 130},
    {"recursive self off hier", [](CheckTree& t) { t.time(t.r, cct::kSelfTimeLow, cct::kSelfTimeHigh, 4); },
     133},
    {"recursive memory off hier",
     [](CheckTree& t) { t.link(t.r, cct::kSelfMemoryLow, cct::kSelfMemoryHigh, 49); }, 134},
    {"recursive owner of another method",
     [](CheckTree& t) { t.link(t.r, cct::kFirstChildLow, cct::kFirstChildHigh, t.e); }, 136},
    {"child naming another parent", [](CheckTree& t) { t.link(t.c, cct::kParentLow, cct::kParentHigh, t.a); },
     146},
    {"sibling chain loop", [](CheckTree& t) { t.link(t.x, cct::kSiblingLow, cct::kSiblingHigh, t.a); }, 149},
    {"sibling loops on itself", [](CheckTree& t) { t.link(t.y, cct::kSiblingLow, cct::kSiblingHigh, t.y); },
     149},
    {"hier time not the sum", [](CheckTree& t) { t.time(1, cct::kHierTimeLow, cct::kHierTimeHigh, 216); },
     156},
    {"hier memory not the sum",
     [](CheckTree& t) { t.link(1, cct::kHierMemoryLow, cct::kHierMemoryHigh, 2149); }, 157},
    {"parents that loop",
     [](CheckTree& t) {
         t.detachX();
         // x and y now name each other as parent and as first child, so every link between them
         // agrees and their sums of zero hold. What remains wrong is that going up from either one
         // never arrives at the root.
         t.link(t.x, cct::kParentLow, cct::kParentHigh, t.y);
         t.link(t.y, cct::kFirstChildLow, cct::kFirstChildHigh, t.x);
     },
     170},
};

std::string check(CheckTree& t, int* result) {
    NewCCT tree(t.bytes.data(), t.bytes.size());
    // CheckCCT prints its report to standard output, so the capture must start before the call and
    // be collected after it.
    testing::internal::CaptureStdout();
    *result = tree.CheckCCT();
    return testing::internal::GetCapturedStdout();
}

TEST(CctCheck, ASoundTreePassesSilently) {
    CheckTree t;
    int result;
    EXPECT_EQ(check(t, &result), "");
    EXPECT_EQ(result, 0);
}

TEST(CctCheck, EachFaultIsReportedWithItsLine) {
    for (const FaultCase& c : kFaults) {
        // Each case starts from a fresh sound tree; otherwise an earlier fault would still be
        // there and be reported first.
        CheckTree t;
        c.breakIt(t);
        int result;
        std::string out = check(t, &result);
        EXPECT_EQ(result, 1) << c.fault;
        std::string line = ", line " + std::to_string(c.line) + "\n";
        // The sizes are compared first: with a shorter output the subtraction would wrap around
        // and compare would throw instead of failing the test.
        EXPECT_TRUE(out.size() >= line.size() &&
                    out.compare(out.size() - line.size(), line.size(), line) == 0)
            << c.fault << ": " << out;
        EXPECT_EQ(out.find("Bad CCT: "), 0u) << c.fault << ": " << out;
        // The first newline is also the last character, which leaves room for one line only. Empty
        // output would pass this comparison, both sides being npos, but it has already failed the
        // ones above.
        EXPECT_EQ(out.find('\n'), out.size() - 1) << c.fault << ": only the first fault is reported";
    }
}

TEST(CctCheck, TheRootWithAParentGivesTheClassicMessage) {
    CheckTree t;
    t.link(1, cct::kParentLow, cct::kParentHigh, 2);
    int result;
    EXPECT_EQ(check(t, &result), "Bad CCT: nodes[rootnode].parentNode() == 0, line 166\n");
}

TEST(CctCheck, ASumOnAHalfThousandPassesAsCalcDataStoresIt) {
    zvtest::TreeBuilder t;
    t.add(1, 2, uint64_t(1) << 47, 9000000);
    t.add(1, 3, 500, 500);  // sums of 2^47 + 500 and 9000500: each rounds up, 500 away
    std::vector<uint8_t> bytes = t.build();
    NewCCT tree(bytes.data(), bytes.size());
    tree.calcData(1);
    // 9000000 + 500 = 9000500 is stored as 9001000, so the stored value lies 500 above the exact
    // sum, and CheckCCT has to accept that difference.
    EXPECT_EQ(tree.hierMemory(1), 9001000u);
    testing::internal::CaptureStdout();
    int result = tree.CheckCCT();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(result, 0) << "a tree calcData computed is a sound tree";
    // The tree reads these bytes in place, so the same NewCCT sees the edit without being built
    // again.
    zvtest::setLink(bytes, 1, cct::kHierMemoryLow, cct::kHierMemoryHigh, (1u << 23) | 8999);
    testing::internal::CaptureStdout();
    EXPECT_EQ(tree.CheckCCT(), 1) << "500 the other way is no rounding of the sum";
    EXPECT_NE(testing::internal::GetCapturedStdout().find("line 157"), std::string::npos);
}

TEST(CctCheck, ScaledSumsPassWithinTheirRounding) {
    zvtest::TreeBuilder t;
    // Here the sums come from the builder, and calcData is not run. The exact totals are 3 * 2^47
    // + 1203 and 3 * 2^23 + 1203, while each child's value was rounded on its own.
    for (int i = 0; i < 3; ++i) t.add(1, 2 + i, (uint64_t(1) << 47) + 400 + i, (1u << 23) + 400 + i);
    std::vector<uint8_t> bytes = t.build();
    NewCCT tree(bytes.data(), bytes.size());
    testing::internal::CaptureStdout();
    int result = tree.CheckCCT();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(result, 0);
}

}  // namespace
