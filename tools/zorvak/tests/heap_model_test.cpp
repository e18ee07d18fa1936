// Retained sizes from a dominator tree, and the refusal of dominators or root paths that name no
// object or run in a circle.
#include "heap_model.h"

#include <gtest/gtest.h>

#include "heap_fixture.h"

namespace {

using zvreport::HeapModel;
using zvreport_test::heapObject;

// Object 2 shows the sum at work: its own 50 bytes plus 150 children of 16 make 2450. The virtual
// root at index 0 has no size of its own and gets 1372 + 2450 + 16 + 64 = 3902.
TEST(HeapModel, RetainedSizeIsTheSizeOfEverythingDominated) {
    HeapModel model = zvreport_test::heapFixture();
    std::string error;
    ASSERT_TRUE(zvreport::computeRetainedSizes(model, &error)) << error;
    const uint64_t expected[] = {3902, 1372, 2450, 1272, 1224, 1024, 1000, 16, 64};
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(model.objects[i].retainedSize, expected[i]) << i;
    // Index 9 is the first of the 150 small objects, a leaf that retains only itself.
    EXPECT_EQ(model.objects[9].retainedSize, 16u);
}

TEST(HeapModel, ChainsLongerThanAnyStackAreFine) {
    HeapModel model;
    model.objects.push_back(heapObject("", 0, 0, 0));
    model.objects.push_back(heapObject("root", 1, 0, 0, "thread"));
    // Each link is dominated by the one before it, giving a chain 199999 objects deep. With one
    // byte apiece, the root and the virtual root both retain 199999; a computation that recursed
    // once per link would risk running out of stack.
    for (uint32_t i = 2; i < 200000; ++i) model.objects.push_back(heapObject("Link", 1, i - 1, i - 1));
    std::string error;
    ASSERT_TRUE(zvreport::computeRetainedSizes(model, &error)) << error;
    EXPECT_EQ(model.objects[1].retainedSize, 199999u);
    EXPECT_EQ(model.objects[0].retainedSize, 199999u);
}

struct BadHeap {
    const char* what;
    uint32_t object;
    uint32_t dominator;
    uint32_t towardRoot;
    const char* error;
};

TEST(HeapModel, DominatorsAndPathsThatGoNowhereAreRefusedAndNothingChanges) {
    // Each case overwrites both links of one object, and the link not under test keeps a valid
    // value. In the dominator circle, 3 points to 5, which leads through 4 back to 3; in the path
    // circle, 3 points to 6 and returns through 5 and 4.
    const BadHeap kCases[] = {
        {"dominator past the end", 6, 900, 5, "object 6: its dominator 900 is not an object of the heap"},
        {"own dominator", 4, 4, 3, "object 4: its dominators run in a circle"},
        {"dominators in a circle", 3, 5, 1, "object 3: its dominators run in a circle"},
        {"path past the end", 5, 4, 900, "object 5: its path toward a root 900 is not an object of the heap"},
        {"paths in a circle", 3, 1, 6, "object 3: its paths toward a root run in a circle"},
    };
    for (const BadHeap& c : kCases) {
        HeapModel model = zvreport_test::heapFixture();
        model.objects[c.object].dominator = c.dominator;
        model.objects[c.object].towardRoot = c.towardRoot;
        std::string error;
        EXPECT_FALSE(zvreport::computeRetainedSizes(model, &error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        // The fixture leaves retained sizes at zero, so any other value means that sums were
        // written before the heap was refused.
        EXPECT_EQ(model.objects[1].retainedSize, 0u) << c.what << ": nothing may change";
    }
    HeapModel empty;
    std::string error;
    EXPECT_FALSE(zvreport::validateHeap(empty, &error));
    EXPECT_EQ(error, "the heap has no virtual root");
}

}  // namespace
