/*
 * Checks two lookups in a JVMTI line table that need not be sorted: LineRange gives the smallest
 * and largest line, LineAt the line for a bytecode location, and both give JVMPI_NO_LINE when
 * nothing fits.
 */
#include "line_table.h"

#include <gtest/gtest.h>

#include "jvmpi.h"

namespace {

// Out of location order, as some compilers write it: a loop's condition after its body.
const jvmtiLineNumberEntry kTable[] = {{0, 10}, {12, 14}, {4, 12}, {20, 11}};

TEST(LineTable, RangeIsSmallestAndLargestLine) {
    jint first = 0, last = 0;
    LineRange(kTable, 4, &first, &last);
    EXPECT_EQ(first, 10);
    EXPECT_EQ(last, 14);
    LineRange(kTable, 0, &first, &last);
    EXPECT_EQ(first, JVMPI_NO_LINE);
    EXPECT_EQ(last, JVMPI_NO_LINE);
}

TEST(LineTable, LocationTakesTheNearestStartAtOrBeforeIt) {
    const struct {
        jlocation location;
        jint line;
    } cases[] = {{0, 10},  {3, 10},  {4, 12},   {11, 12},           {12, 14},
                 {19, 14}, {20, 11}, {500, 11}, {-1, JVMPI_NO_LINE}};
    for (const auto& c : cases) EXPECT_EQ(LineAt(kTable, 4, c.location), c.line) << "location " << c.location;
    const jvmtiLineNumberEntry late[] = {{8, 3}};
    EXPECT_EQ(LineAt(late, 1, 2), JVMPI_NO_LINE) << "before the first entry";
}

}  // namespace
