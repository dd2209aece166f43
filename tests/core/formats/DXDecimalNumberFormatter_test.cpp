/*
 * Checks the two preset decimal formatters against per-locale tables. Hours always show exactly
 * two decimals and never group digits. Quantities use the locale's grouped decimal style with at
 * most two decimals, and they parse their own output back to the value rounded to two places.
 */
#include "formats/DXDecimalNumberFormatter.h"

#include <gtest/gtest.h>

using namespace vantalo;

namespace {

// Reads a literal with Decimal::parse and unwraps it without a check, so every literal in these
// tables must be well-formed.
Decimal D(const char* text) { return Decimal::parse(text).value(); }

struct Case {
    const char* locale;
    const char* value;
    const char* expected;
};

// Halves round away from zero on both signs: 0.125 gives 0.13 and -0.125 gives -0.13.
TEST(DXDecimalNumberFormatterTest, HoursAlwaysShowTwoDecimals) {
    const Case cases[] = {
        {"en_US", "1.5", "1.50"},       {"en_US", "0", "0.00"},
        {"en_US", "-1.5", "-1.50"},     {"en_US", "1234.5", "1234.50"},  // no grouping
        {"en_US", "0.125", "0.13"},     {"en_US", "-0.125", "-0.13"},
        {"de_DE", "1.5", "1,50"},       {"fr_CH", "1234.5", "1234,50"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DXDecimalNumberFormatter::hours(FormatterLocale::of(c.locale)).stringFromDecimal(D(c.value)),
                  c.expected)
            << c.locale << " " << c.value;
    // 100 s as hours: an exact quotient far longer than two decimals.
    EXPECT_EQ(DXDecimalNumberFormatter::hours(FormatterLocale::of("en_US")).stringFromDecimal(Decimal(100) / Decimal(3600)),
              "0.03");
}

TEST(DXDecimalNumberFormatterTest, QuantitiesUsePlainDecimalStyleWithTwoDecimalsAtMost) {
    const Case cases[] = {
        {"en_US", "1234.5", "1,234.5"}, {"en_US", "3", "3"},   {"en_US", "2.125", "2.13"},
        {"en_US", "0", "0"},            {"de_DE", "1234.5", "1.234,5"},
        {"fr_CH", "1234.5", "1\u202F234,5"}, {"ja_JP", "1234.5", "1,234.5"},
    };
    for (const auto& c : cases) {
        auto formatter = DXDecimalNumberFormatter::quantity(FormatterLocale::of(c.locale));
        EXPECT_EQ(formatter.stringFromDecimal(D(c.value)), c.expected) << c.locale << " " << c.value;
        auto back = formatter.parse(c.expected);
        ASSERT_TRUE(back.ok) << c.locale << " '" << c.expected << "'";
        // The round trip lands on the two-place value: 2.125 shows as 2.13 and reads back as 2.13,
        // not 2.125.
        EXPECT_EQ(back.value, D(c.value).rounded(2)) << c.locale << " '" << c.expected << "'";
    }
}

TEST(DXDecimalNumberFormatterTest, ParsesTypedQuantities) {
    auto formatter = DXDecimalNumberFormatter::quantity(FormatterLocale::of("de_DE"));
    // In de_DE the comma is the decimal separator.
    EXPECT_EQ(formatter.parse("2,5").value, D("2.5"));
    EXPECT_EQ(formatter.parse("1,234").value, D("1.234"));  // parsing keeps every digit typed
    // Empty text parses as zero and is not a failure.
    EXPECT_EQ(formatter.parse("").value, Decimal::zero());
    // A point is not a decimal separator in de_DE, so "2.5" is refused.
    EXPECT_FALSE(formatter.parse("2.5").ok);
    EXPECT_FALSE(formatter.parse("two").ok);
}

}  // namespace
