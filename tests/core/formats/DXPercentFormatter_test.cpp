/*
 * Checks the percent formatter, which treats the number as the percentage itself, so 8.25 shows as
 * 8.25% and not 825%. Display keeps at most three decimals, parsing accepts text with or without
 * the sign, and tax labels append the rate. The expectations also cover the sign's spacing: de_DE
 * puts a no-break space before it, while fr_CH and ja_JP do not.
 */
#include "formats/DXPercentFormatter.h"

#include <gtest/gtest.h>

using namespace vantalo;

namespace {

Decimal D(const char* text) { return Decimal::parse(text).value(); }

// For display cases, a is the decimal and b the expected text. For parse cases, a is the typed
// text and b the canonical Decimal text.
struct Case {
    const char* locale;
    const char* a;
    const char* b;  // nullptr: rejected
};

// The fourth decimal rounds half away from zero: 7.1254 gives 7.125 and 7.1255 gives 7.126.
// Thousands are grouped, as in 1,250%.
TEST(DXPercentFormatterTest, DisplaysWithMultiplierOneAndAtMostThreeDecimals) {
    const Case cases[] = {
        {"en_US", "8.25", "8.25%"},  {"en_US", "8", "8%"},
        {"en_US", "7.1254", "7.125%"}, {"en_US", "7.1255", "7.126%"},
        {"en_US", "0", "0%"},        {"en_US", "-2.5", "-2.5%"},
        {"en_US", "1250", "1,250%"},
        {"de_DE", "8.25", "8,25\u00A0%"}, {"fr_CH", "8.25", "8,25%"},
        {"ja_JP", "7.1254", "7.125%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DXPercentFormatter(FormatterLocale::of(c.locale)).stringFromDecimal(D(c.a)), c.b)
            << c.locale << " " << c.a;
}

TEST(DXPercentFormatterTest, ParsesWithOrWithoutThePercentSign) {
    const Case cases[] = {
        {"en_US", "8%", "8"},      {"en_US", "8", "8"},     {"en_US", "8.0", "8"},
        {"en_US", "8.25%", "8.25"}, {"en_US", "7.1254", "7.1254"},  // parse keeps every digit
        {"en_US", "", "0"},        {"en_US", "tax", nullptr}, {"en_US", "8%%", nullptr},
        {"de_DE", "8,25\u00A0%", "8.25"}, {"de_DE", "8,25 %", "8.25"}, {"de_DE", "8,25", "8.25"},
        {"de_DE", "8%", "8"},  // the space de_DE shows before the sign may be left out
        {"fr_CH", "8,25%", "8.25"}, {"ja_JP", "8.25%", "8.25"},
    };
    for (const auto& c : cases) {
        auto result = DXPercentFormatter(FormatterLocale::of(c.locale)).parse(c.a);
        if (!c.b) {
            EXPECT_FALSE(result.ok) << c.locale << " '" << c.a << "'";
            continue;
        }
        EXPECT_TRUE(result.ok) << c.locale << " '" << c.a << "'";
        // Results are compared through the canonical text, so "8.0" must read as the value 8,
        // written "8".
        EXPECT_EQ(result.value.text(), c.b) << c.locale << " '" << c.a << "'";
    }
}

TEST(DXPercentFormatterTest, TaxLabelWithRate) {
    // The label is followed by the rate in parentheses, written as the locale displays a percent.
    EXPECT_EQ(DXPercentFormatter(FormatterLocale::of("en_US")).taxLabelWithRate("Sales Tax", D("8.25")),
              "Sales Tax (8.25%)");
    // In de_DE the rate keeps its no-break space before the sign.
    EXPECT_EQ(DXPercentFormatter(FormatterLocale::of("de_DE")).taxLabelWithRate("MwSt.", D("19")),
              "MwSt. (19\u00A0%)");
    // A label holding the placeholder is printed as typed.
    EXPECT_EQ(DXPercentFormatter(FormatterLocale::of("en_US")).taxLabelWithRate("VAT %@", D("20")), "VAT %@ (20%)");
}

}  // namespace
