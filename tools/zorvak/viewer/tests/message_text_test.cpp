// The program's figures and times as a person reads them, including values no real program sends.
#include "message_text.h"

#include <gtest/gtest.h>

#include "viewer_messages.h"

// A scale is added from 1024 up, so 1023 stands alone and 1024 gains "(1.0 KiB)". TiB is the
// largest unit: 2^62 bytes divided by 2^40 is 4194304 TiB and is not carried further.
TEST(MessageText, ByteCountsCarryTheirScale) {
    const std::pair<int64_t, std::string> cases[] = {
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {1024, "1024 bytes (1.0 KiB)"},
        {12582912, "12582912 bytes (12.0 MiB)"},
        {int64_t{3} << 40, "3298534883328 bytes (3.0 TiB)"},
        {int64_t{1} << 62, "4611686018427387904 bytes (4194304.0 TiB)"},
        {-5, "-5 bytes"},  // a wrapped 32-bit figure is shown as it came
    };
    // The exact figure stays in front of the rounded one, so the whole string is compared.
    for (const auto& c : cases) EXPECT_EQ(byteCount(c.first), c.second);
}

TEST(MessageText, TimesTheCalendarCannotShowStayNumbers) {
    EXPECT_EQ(wallTime(-1), "-1 ms");
    EXPECT_EQ(wallTime(INT64_MAX), std::to_string(INT64_MAX) + " ms");
    // The 23 characters are 19 for date and time to the second, then ".123", the last three digits
    // of the milliseconds. The moment lies in mid-December 2025, so the year holds in whatever
    // time zone the test runs.
    std::string t = wallTime(1766000000123);
    ASSERT_EQ(t.size(), 23u) << t;
    EXPECT_EQ(t.substr(19), ".123");
    EXPECT_EQ(t.substr(0, 4), "2025");
}

TEST(MessageText, EachMessageSaysWhatHappened) {
    ProgramMessage memory;
    memory.id = CO_REPLY_MEMORY;
    memory.values = {1766000000123, 2048, 1024};
    ASSERT_EQ(describeMessage(memory).size(), 1u);
    EXPECT_EQ(describeMessage(memory)[0], "memory at " + wallTime(1766000000123) +
                                              ": used 2048 bytes (2.0 KiB), free 1024 bytes (1.0 KiB)");

    ProgramMessage locations;
    locations.id = CO_REPLY_RECYCLING_LOCATION;
    // The count comes first, then one number for each text, in the same order.
    locations.values = {2, 7, -1};
    locations.texts = {"here", "\x1b[0m"};
    EXPECT_EQ(describeMessage(locations),
              (std::vector<std::string>{"memory recycling locations: 2", "  7 here", "  -1 \\x1b[0m"}));

    ProgramMessage suspended;
    suspended.id = CO_REPLY_SUSPENDED;
    EXPECT_EQ(describeMessage(suspended), std::vector<std::string>{"the program is suspended"});
}
