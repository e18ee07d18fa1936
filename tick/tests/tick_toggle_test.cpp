// The kernel module's toggle, checked in user mode: every processor's CR4 as the module leaves it.
#include "tick_toggle.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// What cr4_update_irqsoff makes of a CR4 value with the module's arguments.
unsigned long applied(unsigned long cr4) {
    return (cr4 | zv_toggle_set_bits(cr4)) & ~zv_toggle_clear_bits(cr4);
}

// One load of the module: the per-processor function on every processor.
void load(std::vector<unsigned long>& processors) {
    for (unsigned long& cr4 : processors) cr4 = applied(cr4);
}

TEST(TickToggle, OneLoadInvertsUserModeAccessAndNothingElse) {
    const unsigned long values[] = {0x0UL, 0x3406E0UL, 0x3406E4UL, ~0UL, ZV_CR4_TSD};
    for (unsigned long cr4 : values) {
        SCOPED_TRACE(cr4);
        const unsigned long after = applied(cr4);
        EXPECT_EQ(after, zv_toggled_cr4(cr4));
        EXPECT_EQ(after ^ cr4, ZV_CR4_TSD) << "only the time-stamp-disable bit changes";
        EXPECT_NE(zv_user_reads_counter(after), zv_user_reads_counter(cr4));
        EXPECT_EQ(zv_toggle_set_bits(cr4) & zv_toggle_clear_bits(cr4), 0UL);
    }
}

TEST(TickToggle, LoadingTwiceRestoresEveryProcessorsAccess) {
    std::vector<unsigned long> processors = {0x3406E0UL, 0x3406E4UL, 0x3406E0UL, 0x3406E0UL};
    const std::vector<unsigned long> before = processors;
    load(processors);
    EXPECT_TRUE(zv_user_reads_counter(processors[1])) << "a forbidding processor becomes readable";
    EXPECT_FALSE(zv_user_reads_counter(processors[0]));
    load(processors);
    EXPECT_EQ(processors, before);
}

}  // namespace
