/*
 * Checks the locale-free formatter that converts between a length of time in whole seconds and
 * text, in both directions. Parsing accepts colon- or point-separated hours, minutes and seconds,
 * as well as unit-suffixed forms. It yields no value for blank text and refuses junk or lengths
 * beyond int32_t. Display writes hh:mm:ss with unbounded hours and clamps negative lengths to
 * zero.
 */
#include "formats/DXTimeLengthFormatter.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vantalo;

namespace {

// ok is whether parsing should succeed. seconds is compared only when it does, and nullopt stands
// for blank input.
struct ParseCase {
    const char* text;
    bool ok;
    std::optional<int32_t> seconds;
};

TEST(DXTimeLengthFormatterTest, Parses) {
    // Traced values: "1.5" is 1 h and 5 min, 3600 + 300 = 3900. "2.25h 10m" is 8100 + 600 = 8700.
    // 596523 h is 2147482800 s, within the int32_t limit of 2147483647, while 596524 h is
    // 2147486400 and must fail.
    const ParseCase cases[] = {
        {"", true, std::nullopt},
        {"   ", true, std::nullopt},
        {"0", true, 0},
        {"2", true, 7200},
        {"1:30", true, 5400},
        {"1:30:15", true, 5415},
        {"1.5", true, 3900},  // the point separates hours and minutes
        {"0:0:45", true, 45},
        {":30", true, 1800},
        {"1:2:3:4", true, 3723},  // numbers past the third are ignored
        {"1h30m", true, 5400},
        {"1h 30m", true, 5400},
        {"90m", true, 5400},
        {"45s", true, 45},
        {"1H30M15S", true, 5415},
        {"1h 30", true, 3600},  // a trailing number without a unit adds nothing
        {"-5m", true, 300},     // the sign is skipped
        {"2 hours 15 mins", true, 8100},
        {"0h", true, 0},
        {"1.5h", true, 5400},  // not 5 hours
        {"2.25h 10m", true, 8700},
        {"1.5m", true, 90},
        {"0.3333333333333h", true, 1199},  // whole seconds, truncated
        {"596523h", true, 596523 * 3600},
        {"abc", false, std::nullopt},  // junk is not 0
        {"h", false, std::nullopt},
        {"596524h", false, std::nullopt},  // beyond 32 bits
        {"99999999999999999999999:00", false, std::nullopt},
        {"99999999999999999999999s", false, std::nullopt},
    };
    DXTimeLengthFormatter formatter;
    for (const auto& c : cases) {
        auto result = formatter.parse(c.text);
        EXPECT_EQ(result.ok, c.ok) << "'" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(result.value, c.seconds) << "'" << c.text << "'";
        }
    }
}

// INT32_MAX, 2147483647 s, splits into 596523 h, 14 min and 7 s. Every negative length, INT32_MIN
// included, displays as zero.
TEST(DXTimeLengthFormatterTest, Displays) {
    const struct {
        std::optional<int32_t> seconds;
        std::optional<std::string> text;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {0, "00:00:00"},
        {-5, "00:00:00"},
        {59, "00:00:59"},
        {5415, "01:30:15"},
        {25 * 3600, "25:00:00"},
        {100 * 3600 + 61, "100:01:01"},
        {std::numeric_limits<int32_t>::max(), "596523:14:07"},
        {std::numeric_limits<int32_t>::min(), "00:00:00"},
    };
    DXTimeLengthFormatter formatter;
    for (const auto& c : cases) EXPECT_EQ(formatter.stringFromSeconds(c.seconds), c.text);
}

TEST(DXTimeLengthFormatterTest, ParsesWhatItDisplays) {
    DXTimeLengthFormatter formatter;
    // The round trip includes hours past 24 and past 99: 90000 s is 25:00:00 and 360061 s is
    // 100:01:01.
    for (int32_t seconds : {0, 1, 59, 5415, 90000, 360061}) {
        // A present value always gives text, so the dereference needs no check here.
        auto back = formatter.parse(*formatter.stringFromSeconds(seconds));
        EXPECT_TRUE(back.ok);
        EXPECT_EQ(back.value, seconds);
    }
}

}  // namespace
