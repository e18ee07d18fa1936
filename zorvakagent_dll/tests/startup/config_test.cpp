// The configuration before start-up and the flag word's update rule, in this process (no start-up
// runs here, so the values are the ones clients see before AG_Initialize).
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "zvapi.h"

namespace {

TEST(AgentConfig, ValuesBeforeStartupAreTheDocumentedDefaults) {
    EXPECT_EQ(AG_GetInstrumentation(), 0x7u);
    EXPECT_EQ(AG_GetVM(), ZVAPI_VM_NONE) << "no table installed yet";
    EXPECT_EQ(AG_GetZVAPIInterface(), nullptr);
    EXPECT_EQ(AG_GetZorvakFunction(), ZVAPI_FUNCTION_NONE);
    EXPECT_EQ(AG_GetSnapshotDir(), nullptr);
    EXPECT_EQ(AG_GetOutputFile(), nullptr);
    EXPECT_EQ(AG_GetSocketValue(), nullptr);
    EXPECT_EQ(AG_GetProgramName(), nullptr);
    EXPECT_EQ(using_old_vm, 1);
    EXPECT_EQ(vm_vendor, 1);
    EXPECT_STREQ(vm_vendor_str, "Sun");
    EXPECT_EQ(force_jvmpi, 0);
    EXPECT_EQ(num_client_libs, 0);
}

TEST(AgentConfig, SetInstrumentationSetsAfterClearingSoSetWins) {
    struct Case {
        uint32_t old, set, clear, expected;
    };
    const Case cases[] = {
        {0x007, 0x022, 0x005, 0x022},   {0x007, 0x001, 0x001, 0x007},  // a bit in both arguments ends up set
        {0x3ff, 0x000, ~0x300u, 0x300}, {0x000, 0x000, 0x000, 0x000}, {0x1c7, 0x000, 0x004, 0x1c3},
    };
    for (const Case& c : cases) {
        AG_SetInstrumentation(c.old, ~0u);
        ASSERT_EQ(AG_GetInstrumentation(), c.old);
        AG_SetInstrumentation(c.set, c.clear);
        EXPECT_EQ(AG_GetInstrumentation(), c.expected) << std::hex << c.old << " " << c.set << " " << c.clear;
        EXPECT_EQ(InstrumentationState, c.expected) << "clients read the exported word directly";
    }
    AG_SetInstrumentation(0x7, ~0u);
}

// Clients may change the word from any thread; no change may be lost to another.
TEST(AgentConfig, ConcurrentChangesOfDistinctBitsAreNotLost) {
    AG_SetInstrumentation(0, ~0u);
    constexpr int kThreads = 8, kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([t] {
            const uint32_t bit = 1u << t;
            for (int i = 0; i < kRounds; i++) {
                AG_SetInstrumentation(bit, 0);
                AG_SetInstrumentation(0, bit);
            }
            AG_SetInstrumentation(bit, 0);
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(AG_GetInstrumentation(), (1u << kThreads) - 1) << "every thread's last set survives";
    AG_SetInstrumentation(0x7, ~0u);
}

}  // namespace
